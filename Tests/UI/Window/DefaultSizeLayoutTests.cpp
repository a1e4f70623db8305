// Every page of the window at its default 900×600, in each language, in the
// states that make its longest lines: what an interrupted move left (the
// home's line, the Trash page's card and a refused Put back), a walk paused
// at its budget, and a refused backup folder. Fails on a page that scrolls
// sideways or a text cut by the room it was given.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "QuarvelAppInfo/AppInfo.h"
#include "QuarvelTrash/TrashDemoEngine.h"
#include "QuarvelTrash/TrashMoveFixtures.h"
#include "QuarvelTrash/TrashMover.h"
#include "Support/KilledMoveChecks.h"
#include "Support/LayoutFaults.h"
#include "Support/ScopedVariable.h"
#include "UI/Backup/BackupPreferencesView.h"
#include "UI/Backup/BackupRetentionView.h"
#include "UI/Backup/BackupSheetFixtures.h"
#include "UI/Diagnostics/DiagnosticsPageFixture.h"
#include "UI/Shell/ModuleNavigation.h"

namespace quarvel {
namespace {

using testing::BackupDriveFixture;
using testing::HeldService;
using testing::PageFeatures;
using testing::PersonalFolder;
using testing::ScopedVariable;

bool waitFor(const std::function<bool()>& condition) {
  return QTest::qWaitFor(condition, testing::hangMilliseconds);
}

void settleLayout() {
  QTest::qWait(80);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The default build's window, over a home of the test's own, with a walk
// that pauses after every five entries and a backup drive the test answers
// for.
struct LayoutWindow {
  explicit LayoutWindow(AppLanguage language) {
    for (int index = 0; index < 12; ++index) {
      folder.home.file("Documents/Proyectos/archivo-" + std::to_string(index) + ".txt", "datos");
    }
    LocationContext context{folder.home.path().native(), {}};
    DashboardView::Options options;
    auto diagnostics =
        std::make_unique<DiagnosticsDashboardModel>(DiagnosticsDashboardModel::Dependencies{
            service, MacExecutionEnvironment::nativeIntel, context, testing::pausingEvery(5)});
    model = diagnostics.get();
    options.model = std::move(diagnostics);
    options.features =
        std::make_unique<PageFeatures>(context, std::make_shared<std::vector<std::string>>());
    options.features->setBackupServices(backup.services());
    options.languages = testing::fixedLanguages(language);
    options.assistant = testing::offlineAssistant();
    options.history = history.model();
    options.appInfo = AppInfo::fromPropertyList(
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
        "<key>QuarvelDirectCleanupEnabled</key><true/>"
        "<key>QuarvelCodexProjectCleanupEnabled</key><true/></dict></plist>");
    view = std::make_unique<DashboardView>(std::move(options));
    view->resize(900, 600);
    view->show();
  }
  ~LayoutWindow() {
    service->gate.open();
    backup.gate.open();
    view.reset();
    QThreadPool::globalInstance()->waitForDone();
  }

  std::string moves() const { return folder.home.path().native() + "/.local/share/Quarvel/Moves"; }

  PersonalFolder folder;
  ScopedVariable homeVariable{"HOME", folder.home.path().native()};
  ScopedVariable configVariable{"XDG_CONFIG_HOME", folder.home.path().native() + "/.config"};
  ScopedVariable dataVariable{"XDG_DATA_HOME", folder.home.path().native() + "/.local/share"};
  ScopedVariable cacheVariable{"XDG_CACHE_HOME", folder.home.path().native() + "/.cache"};
  testing::HistoryFixture history;
  std::shared_ptr<HeldService> service = std::make_shared<HeldService>();
  BackupDriveFixture backup;
  DiagnosticsDashboardModel* model = nullptr;
  std::unique_ptr<DashboardView> view;
};

// A careful move of Documents/NAME to the Trash, cut short once the item
// sits in its staging folder: the item is out of sight until it is put back.
void leaveInterruptedMove(LayoutWindow& window, const std::string& name) {
  window.folder.home.file("Documents/" + name + "/a.txt", "first");
  const auto plan = window.folder.review({name}, {});
  ASSERT_TRUE(testing::killedAt(TrashMoveStep::staged, [&](const TrashMoveStepHook& hook) {
    const TrashMover mover(window.folder.trash(), hook);
    TrashDemoEngine::execute(plan, mover.itemMover(), window.moves(), hook);
  }));
}

void expectFits(DashboardView& view, const QString& step) {
  settleLayout();
  const QStringList faults = testing::layoutFaults(view);
  EXPECT_TRUE(faults.isEmpty()) << step.toStdString() << ":\n" << faults.join('\n').toStdString();
}

void expectEveryPageFits(AppLanguage language) {
  LayoutWindow window(language);
  // A long name, as people give their folders.
  const std::string name = "Copia de seguridad del teléfono de marzo";
  leaveInterruptedMove(window, name);
  DashboardView& view = *window.view;

  // The home names what the move left.
  view.state().setPrimaryPage(DashboardPage::categories);
  ASSERT_TRUE(waitFor([&] {
    auto* line = view.findChild<QAbstractButton*>(QStringLiteral("interruptedMovesLine"));
    return line != nullptr && line->isVisible();
  }));
  expectFits(view, QStringLiteral("home"));

  // The walk pauses at its first budget.
  view.state().setPrimaryPage(DashboardPage::diagnostics);
  window.model->select(DiagnosticSection::files);
  window.model->chooseFolder(QString::fromStdString(window.folder.documents() + "/Proyectos"));
  view.diagnosticsPage()->findChild<QPushButton*>(QStringLiteral("run"))->click();
  ASSERT_TRUE(waitFor([&] {
    const auto& progress = window.model->folderProgress();
    return progress && progress->paused;
  }));
  expectFits(view, QStringLiteral("paused exploration"));
  view.diagnosticsPage()->findChild<QPushButton*>(QStringLiteral("stop"))->click();
  ASSERT_TRUE(waitFor([&] { return !window.model->isBusy(); }));

  for (DashboardPage page : allDashboardPages) {
    if (!isInformationPage(page) || page == DashboardPage::storageArea ||
        page == DashboardPage::categoryPreparation) {
      continue;
    }
    view.state().setPrimaryPage(page);
    expectFits(view, QStringLiteral("page %1").arg(static_cast<int>(page)));
  }
  for (CleaningCategory category : allCleaningCategories) {
    view.selectCategory(category, false);
    expectFits(view, QString::fromUtf8(toString(category).data()));
  }
  view.openModules();
  expectFits(view, QStringLiteral("modules"));
  for (ModulePage page : allModulePages) {
    view.moduleNavigation().go(page);
    expectFits(view, QString::fromUtf8(toString(page).data()));
  }

  // The Trash page lists the move; putting it back is refused while
  // another item holds its name.
  view.selectCategory(CleaningCategory::trash, false);
  const auto putBack = [&view] { return view.findChild<QPushButton*>(QStringLiteral("putBack")); };
  ASSERT_TRUE(waitFor([&] { return putBack() != nullptr && putBack()->isVisible(); }));
  expectFits(view, QStringLiteral("Trash page with a move"));
  window.folder.home.file("Documents/" + name, "another file");
  // The page may read its list again once shown; its buttons wait for that.
  ASSERT_TRUE(waitFor([&] { return putBack() != nullptr && putBack()->isEnabled(); }));
  putBack()->click();
  // The refusal stands by the move's own row.
  ASSERT_TRUE(waitFor([&] {
    auto* refusal = view.findChild<QLabel*>(QStringLiteral("refusal"));
    return refusal != nullptr && refusal->isVisible() && !refusal->text().isEmpty();
  }));
  expectFits(view, QStringLiteral("Trash page with a refusal"));

  // A folder on a drive no partition of a physical disk is refused, with
  // the longest of the causes.
  view.state().setPrimaryPage(DashboardPage::settings);
  settleLayout();
  auto* preferences = view.findChild<BackupPreferencesView*>();
  ASSERT_NE(preferences, nullptr);
  window.backup.picked = QString::fromStdString(window.backup.drive.folder("usb", 0700).native());
  window.backup.failure = BackupVolumeFailure(BackupError::volume);
  preferences->choose();
  ASSERT_TRUE(waitFor([&] {
    auto* message = preferences->findChild<QLabel*>(QStringLiteral("message"));
    return !preferences->busy() && message != nullptr && message->isVisible();
  }));
  expectFits(view, QStringLiteral("refused backup folder"));
}

// The check itself, on small widgets with each fault and one without.
TEST(DefaultSizeLayoutTest, TheCheckFindsEachKindOfCutAndPassesAWrappedPage) {
  const QString longLine = QStringLiteral(
      "Items an interrupted move left outside the Trash: 12. Open Trash to put them back.");
  const struct {
    const char* name;
    std::function<void(QWidget&)> build;
    const char* fault;  // the start of the first fault, or none
  } cases[] = {
      {"a page that scrolls sideways",
       [&](QWidget& root) {
         auto* area = new QScrollArea(&root);
         area->setWidgetResizable(true);
         area->setWidget(new QLabel(longLine));
         area->setGeometry(0, 0, 200, 100);
       },
       "scrolls sideways"},
      {"a button past its parent's edge",
       [&](QWidget& root) {
         auto* box = new QWidget(&root);
         box->setGeometry(0, 0, 200, 100);
         (new QPushButton(QStringLiteral("Open"), box))->setGeometry(150, 0, 100, 30);
       },
       "reaches past"},
      {"a line squeezed narrower than its text",
       [&](QWidget& root) { (new QLabel(longLine, &root))->setGeometry(0, 0, 200, 30); },
       "cut at the side"},
      {"a wrapped text given one line",
       [&](QWidget& root) {
         auto* label = new QLabel(longLine, &root);
         label->setWordWrap(true);
         label->setGeometry(0, 0, 200, label->fontMetrics().height());
       },
       "cut at the bottom"},
      {"a wrapped text in a page that scrolls down",
       [&](QWidget& root) {
         auto* area = new QScrollArea(&root);
         area->setWidgetResizable(true);
         auto* content = new QWidget;
         auto* layout = new QVBoxLayout(content);
         for (int index = 0; index < 12; ++index) {
           auto* label = new QLabel(longLine);
           label->setWordWrap(true);
           layout->addWidget(label);
         }
         area->setWidget(content);
         area->setGeometry(0, 0, 300, 200);
       },
       nullptr},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    QWidget root;
    root.resize(400, 300);
    item.build(root);
    root.show();
    settleLayout();
    const QStringList faults = testing::layoutFaults(root);
    if (item.fault == nullptr) {
      EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    } else {
      ASSERT_FALSE(faults.isEmpty());
      EXPECT_TRUE(faults.front().startsWith(QString::fromUtf8(item.fault)))
          << faults.front().toStdString();
    }
  }
}

TEST(DefaultSizeLayoutTest, EveryEnglishPageFitsTheDefaultWindow) {
  expectEveryPageFits(AppLanguage::english);
}

TEST(DefaultSizeLayoutTest, EverySpanishPageFitsTheDefaultWindow) {
  expectEveryPageFits(AppLanguage::spanish);
}

}  // namespace
}  // namespace quarvel
