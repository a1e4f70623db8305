/*
 * Checks how the dashboard window moves between its pages, sheets and alerts, with the model and
 * the features replaced by recording doubles. Most tests build their own Window, change the
 * DashboardWindowState or call the view, then read back the current page, the shown content, the
 * open sheet and the shared log. The log holds the calls that reach the features, so its exact
 * contents show which readings, pages or sheets a step asked for. Blocking conditions sit in
 * tables that run the same steps against a fresh window for each row. Work that ends on another
 * thread or after an animation is waited for through the event loop.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <any>
#include <atomic>
#include <string>
#include <vector>

#include "Support/HangDeadline.h"
#include "Support/TemporaryFolder.h"
#include "UI/Shell/AppNotifications.h"
#include "UI/Shell/CategoryPreparationView.h"
#include "UI/Shell/DashboardWindowState.h"
#include "UI/Shell/ModuleNavigation.h"
#include "UI/Shell/ModulePresentation.h"
#include "UI/Window/CleaningOverviewView.h"
#include "UI/Window/DashboardFakes.h"
#include "UI/Window/InformationPage.h"
#include "UI/Window/PlistDocument.h"

namespace quarvel {
namespace {

using testing::FakeDashboardModel;
using testing::RecordingFeatures;
using Log = std::vector<std::string>;

using testing::plist;

// A view wired to test doubles. The view owns the model and the features; the two raw pointers
// only look into them and stay valid as long as the view does. The log is shared with the
// features, so a test can read it at any time.
struct Window {
  std::shared_ptr<Log> log = std::make_shared<Log>();
  FakeDashboardModel* model = nullptr;
  RecordingFeatures* features = nullptr;
  std::unique_ptr<DashboardView> view;

  // The entries are property list XML placed into the app's information, which is how a test turns
  // switches on. An empty string leaves them all off. With buildPages false the features build no
  // pages of their own, and the view has to fall back on its preparation page.
  explicit Window(AppLanguage language = AppLanguage::english, std::string infoEntries = "",
                  bool buildPages = true) {
    DashboardView::Options options;
    auto fakeModel = std::make_unique<FakeDashboardModel>();
    // The pointer is taken before the move: once the unique_ptr has been moved into the options it
    // is null. The features below follow the same order.
    model = fakeModel.get();
    options.model = std::move(fakeModel);
    auto fakeFeatures = std::make_unique<RecordingFeatures>(log);
    features = fakeFeatures.get();
    // Set before the features are handed over, so the view meets the final value even for a page
    // it asks for while it is being constructed.
    features->buildPages = buildPages;
    options.features = std::move(fakeFeatures);
    options.languages = testing::fixedLanguages(language);
    options.appInfo = AppInfo::fromPropertyList(plist(infoEntries));
    options.scopeProvider = [](const std::optional<QString>&) { return std::nullopt; };
    options.history = testing::unusedHistory();
    options.assistant = testing::offlineAssistant();
    view = std::make_unique<DashboardView>(std::move(options));
  }

  DashboardWindowState& state() const { return view->state(); }
  QString shownName() const { return view->currentPage()->objectName(); }
  // The feature view inside the information page.
  QString contentName() const {
    // Without an information page the result is a null string, so a comparison with a page name
    // fails as an ordinary expectation instead of crashing the test run.
    return view->informationPage() ? view->informationPage()->content()->objectName() : QString();
  }
  // Matches a whole entry, not a part of it: "rescanStorageArea" would not find
  // "rescanStorageArea:browsers".
  bool logged(const std::string& entry) const {
    return std::find(log->begin(), log->end(), entry) != log->end();
  }
};

TEST(DashboardViewTest, OpensOnTheDiagnosticsPageWithNothingElseBuilt) {
  Window window;
  EXPECT_EQ(window.state().primaryPage(), DashboardPage::diagnostics);
  EXPECT_EQ(window.view->currentPage(), window.view->diagnosticsPage());
  EXPECT_EQ(window.view->informationPage(), nullptr);
  EXPECT_EQ(window.view->modulesHost(), nullptr);
  EXPECT_EQ(window.view->minimumSize(), QSize(900, 600));
  EXPECT_EQ(window.view->sidebar()->width(), 228);
}

TEST(DashboardViewTest, SwitchingPagesKeepsTheDiagnosticsPageAndItsState) {
  Window window;
  // The diagnostics page here is a plain line edit, so its text can stand for a page's unsaved
  // state. If the page were built again, both the pointer and the text would differ.
  auto* diagnostics = qobject_cast<QLineEdit*>(window.view->diagnosticsPage());
  ASSERT_NE(diagnostics, nullptr);
  diagnostics->setText(QStringLiteral("reading in progress"));

  // Diagnostics comes last so that the checks after the loop see the window back where it began.
  // By then the information page used by the three stops before it has to be gone, while the
  // diagnostics layer is still the same object.
  for (DashboardPage page : {DashboardPage::settings, DashboardPage::categories,
                             DashboardPage::history, DashboardPage::diagnostics}) {
    window.state().setPrimaryPage(page);
    EXPECT_EQ(window.view->diagnosticsPage(), diagnostics);
    // Hidden layers stay alive but take no input.
    EXPECT_EQ(diagnostics->isEnabled(), page == DashboardPage::diagnostics);
  }
  EXPECT_EQ(window.view->currentPage(), diagnostics);
  EXPECT_EQ(diagnostics->text(), QStringLiteral("reading in progress"));
  EXPECT_EQ(window.view->informationPage(), nullptr);
}

TEST(DashboardViewTest, ModulesHostIsBuiltOnFirstOpeningAndStaysMounted) {
  Window window;
  window.state().setPrimaryPage(DashboardPage::categories);
  // Opening the home page must not build the modules host as a side effect; only openModules does
  // so below.
  EXPECT_EQ(window.view->modulesHost(), nullptr);

  window.view->openModules();
  QWidget* host = window.view->modulesHost();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(window.view->currentPage(), host);
  window.state().setPrimaryPage(DashboardPage::settings);
  window.state().setPrimaryPage(DashboardPage::diagnostics);
  window.view->openModules();
  EXPECT_EQ(window.view->modulesHost(), host);
  // The pointer alone could match by chance if a host were deleted and another got its address.
  // The log settles it: two openings, one "modulesHost" entry.
  EXPECT_EQ(std::count(window.log->begin(), window.log->end(), "modulesHost"), 1);
}

TEST(DashboardViewTest, BackReturnsHomeAndIsDisabledWhileAPageIsBusy) {
  Window window;
  window.state().setPrimaryPage(DashboardPage::categories);
  ASSERT_NE(window.view->informationPage(), nullptr);
  EXPECT_EQ(window.view->informationPage()->backButton(), nullptr);

  // Goes through the Java page before settings so that the last check can tell the two meanings of
  // back apart. Back from settings ends at categories, the home, and not at the Java page visited
  // just before.
  window.view->selectCategory(CleaningCategory::java, false);
  window.state().setPrimaryPage(DashboardPage::settings);
  // The button belongs to the page being shown, so it is fetched after the move to settings. The
  // home page has none, as checked above.
  QPushButton* back = window.view->informationPage()->backButton();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));

  window.view->moduleNavigation().setBusy(ModulePage::catalog, true);
  EXPECT_FALSE(back->isEnabled());
  // Qt ignores click() on a disabled button, so the page must still be settings afterwards. The
  // same call goes home once the busy mark is lifted.
  back->click();
  EXPECT_EQ(window.state().primaryPage(), DashboardPage::settings);

  window.view->moduleNavigation().setBusy(ModulePage::catalog, false);
  EXPECT_TRUE(back->isEnabled());
  back->click();
  EXPECT_EQ(window.state().primaryPage(), DashboardPage::categories);
}

TEST(DashboardViewTest, CommandBracketGoesBackOnlyWhileBackIsEnabled) {
  Window window;
  window.view->show();
  // Qt delivers shortcuts to the active window, so the key presses below mean nothing until the
  // window is both exposed and active. An early press would make the blocked case pass without
  // testing it.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.view.get()));
  window.view->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.view.get()));
  window.state().setPrimaryPage(DashboardPage::privacyData);

  // A button's shortcut clicks it after a short animation: a press that must
  // do nothing is given that long, one that must act as long as it takes.
  const auto wentHome = [&](int milliseconds) {
    // The wait ends as soon as the home page shows. The blocked press therefore uses up its whole
    // 500 milliseconds, while the accepted one returns early and meets the longer limit only if it
    // hangs.
    return QTest::qWaitFor(
        [&] { return window.state().primaryPage() == DashboardPage::categories; }, milliseconds);
  };
  window.view->moduleNavigation().setBusy(ModulePage::catalog, true);
  QTest::keyClick(window.view.get(), Qt::Key_BracketLeft, Qt::ControlModifier);
  EXPECT_FALSE(wentHome(500));

  window.view->moduleNavigation().setBusy(ModulePage::catalog, false);
  QTest::keyClick(window.view.get(), Qt::Key_BracketLeft, Qt::ControlModifier);
  EXPECT_TRUE(wentHome(quarvel::testing::hangMilliseconds));
}

TEST(DashboardViewTest, InformationPagesReportBusyThroughTheirPresentation) {
  Window window;
  window.state().setPrimaryPage(DashboardPage::history);
  // An information page talks to the window through the presentation found on its content widget.
  // Its busy state is recorded under ModulePage::catalog, which is why that page appears in
  // busyPages although history is shown.
  auto presentation = ModulePresentation::find(*window.view->informationPage()->content());
  ASSERT_TRUE(presentation.has_value());
  presentation->busy(true);
  EXPECT_EQ(window.view->moduleNavigation().busyPages(), std::set{ModulePage::catalog});
  EXPECT_FALSE(window.view->informationPage()->backButton()->isEnabled());
  // Asked for while the page is busy, this must change neither the module navigation nor the
  // primary page. Lifting the busy mark afterwards enables back again.
  presentation->navigate(ModulePage::docker);
  EXPECT_EQ(window.view->moduleNavigation().current(), ModulePage::catalog);
  EXPECT_EQ(window.state().primaryPage(), DashboardPage::history);
  presentation->busy(false);
  EXPECT_TRUE(window.view->informationPage()->backButton()->isEnabled());
}

// One page with its expected title in both languages. The category decides the title for
// storageArea and categoryPreparation; in the other rows it is a filler and java is used
// throughout.
struct TitleCase {
  DashboardPage page;
  CleaningCategory category;
  const char* spanish;
  const char* english;
};

TEST(DashboardViewTest, InformationTitlesFollowThePageAndLanguage) {
  const TitleCase cases[] = {
      {DashboardPage::categories, CleaningCategory::java, "Vista general", "Overview"},
      {DashboardPage::applications, CleaningCategory::java, "Aplicaciones", "Applications"},
      {DashboardPage::storageArea, CleaningCategory::temporary, "Temporales", "Temporary files"},
      {DashboardPage::storageArea, CleaningCategory::browsers, "Navegadores", "Browsers"},
      {DashboardPage::categoryPreparation, CleaningCategory::java, "Java", "Java"},
      {DashboardPage::assistant, CleaningCategory::java, "Asistente", "Assistant"},
      {DashboardPage::settings, CleaningCategory::java, "Ajustes", "Settings"},
      {DashboardPage::history, CleaningCategory::java, "Historial local", "Local history"},
      {DashboardPage::keyboardGuide, CleaningCategory::java, "Atajos de teclado",
       "Keyboard shortcuts"},
      {DashboardPage::privacyData, CleaningCategory::java, "Privacidad y datos",
       "Privacy and data"},
      {DashboardPage::diagnostics, CleaningCategory::java, "Quarvel", "Quarvel"},
      {DashboardPage::modules, CleaningCategory::java, "Quarvel", "Quarvel"},
  };
  for (AppLanguage language : {AppLanguage::spanish, AppLanguage::english}) {
    // One window serves all the rows of a language, so each title has to follow from a change to
    // the previous page and not from a fresh start.
    Window window(language);
    for (const TitleCase& item : cases) {
      SCOPED_TRACE(item.english);
      // The category is set before the page, so a page opened by the next line already has its
      // final category. Between the temporary and browsers rows the page stays storageArea, and
      // there the title has to follow the category alone: "Temporary files" becomes "Browsers".
      window.state().setSelectedCategory(item.category);
      window.state().setPrimaryPage(item.page);
      const QString expected =
          QString::fromUtf8(language == AppLanguage::english ? item.english : item.spanish);
      EXPECT_EQ(window.view->informationTitle(), expected);
      if (isInformationPage(item.page)) {
        ASSERT_NE(window.view->informationPage(), nullptr);
        EXPECT_EQ(window.view->informationPage()->title(), expected);
        // A back button is expected on each information page except categories, which is the place
        // back leads to.
        EXPECT_EQ(window.view->informationPage()->backButton() != nullptr,
                  item.page != DashboardPage::categories);
      }
    }
  }
}

TEST(DashboardViewTest, ChangingTheLanguageRebuildsTheShownPage) {
  Window window(AppLanguage::spanish);
  window.state().setPrimaryPage(DashboardPage::settings);
  EXPECT_EQ(window.view->informationPage()->title(), QStringLiteral("Ajustes"));
  EXPECT_EQ(window.view->informationPage()->backButton()->text(), QStringLiteral("Atr\u00E1s"));
  // The page is reached through the view again after this call, since the old page object may have
  // been replaced. A pointer kept from before could dangle.
  window.view->languages().select(AppLanguage::english);
  EXPECT_EQ(window.view->informationPage()->title(), QStringLiteral("Settings"));
  EXPECT_EQ(window.view->informationPage()->backButton()->text(), QStringLiteral("Back"));
}

// What selecting a category must lead to. A null reading means that analysis starts nothing for
// that category, as with trash and codex.
struct SelectionCase {
  CleaningCategory category;
  DashboardPage page;
  const char* content;  // the feature view shown
  const char* reading;  // started on analysis, or nullptr
};

TEST(DashboardViewTest, SelectCategoryOpensThePageAndStartsOnlyItsReading) {
  const SelectionCase cases[] = {
      {CleaningCategory::applications, DashboardPage::applications, "applications",
       "scanApplications"},
      {CleaningCategory::temporary, DashboardPage::storageArea, "storage:temporary",
       "rescanStorageArea:temporary"},
      {CleaningCategory::browsers, DashboardPage::storageArea, "storage:browsers",
       "rescanStorageArea:browsers"},
      {CleaningCategory::trash, DashboardPage::storageArea, "trashRecovery", nullptr},
      {CleaningCategory::codex, DashboardPage::categoryPreparation, "category:codex", nullptr},
      {CleaningCategory::docker, DashboardPage::categoryPreparation, "category:docker",
       "scanDocker:mac"},
      {CleaningCategory::python, DashboardPage::categoryPreparation, "category:python",
       "rescanPythonCaches"},
      {CleaningCategory::java, DashboardPage::categoryPreparation, "category:java",
       "rescanJavaCaches"},
  };
  for (const SelectionCase& item : cases) {
    for (bool analyze : {false, true}) {
      SCOPED_TRACE(std::string(toString(item.category)) + (analyze ? " analyze" : " open"));
      // A new window for each pair of category and mode keeps the log empty at the start, which
      // the comparison of the whole log relies on.
      Window window;
      window.view->selectCategory(item.category, analyze);
      EXPECT_EQ(window.state().selectedCategory(), item.category);
      EXPECT_EQ(window.state().primaryPage(), item.page);
      EXPECT_EQ(window.contentName(), QString::fromUtf8(item.content));
      Log expected;
      // Java opened without analysis expects an empty log; Java with analysis expects exactly one
      // entry, "rescanJavaCaches". Trash expects an empty log in both modes. Comparing the full
      // log also catches a second reading that should not have started.
      if (analyze && item.reading != nullptr) expected.push_back(item.reading);
      EXPECT_EQ(*window.log, expected);
    }
  }
}

TEST(DashboardViewTest, PlannedCategoriesCannotBeOpened) {
  for (CleaningCategory planned : {CleaningCategory::chatgpt, CleaningCategory::whatsapp}) {
    for (bool analyze : {false, true}) {
      Window window;
      // Python is opened without analysis so that the log stays empty. A planned category must
      // then leave everything as it was: the selection, the page, the page object itself and the
      // log.
      window.view->selectCategory(CleaningCategory::python, false);
      QWidget* page = window.view->informationPage();
      window.view->selectCategory(planned, analyze);
      EXPECT_EQ(window.state().selectedCategory(), CleaningCategory::python);
      EXPECT_EQ(window.state().primaryPage(), DashboardPage::categoryPreparation);
      EXPECT_EQ(window.view->informationPage(), page);
      EXPECT_TRUE(window.log->empty());
    }
  }
}

TEST(DashboardViewTest, ACardOfTheHomeOpensAndAnalyses) {
  Window window;
  window.state().setPrimaryPage(DashboardPage::categories);
  // Cards are looked up by their visible text, which works because the window's default language
  // is English. A change to that title breaks the lookup before any navigation is tested.
  auto cards = window.view->informationPage()->findChildren<QAbstractButton*>();
  auto browsers = std::find_if(cards.begin(), cards.end(), [](QAbstractButton* card) {
    return card->text() == QStringLiteral("Browsers");
  });
  ASSERT_NE(browsers, cards.end());
  (*browsers)->click();
  EXPECT_EQ(window.state().primaryPage(), DashboardPage::storageArea);
  EXPECT_EQ(window.contentName(), QStringLiteral("storage:browsers"));
  // A click on a card acts like selectCategory with analysis on: the page opens and its reading
  // starts at once.
  EXPECT_EQ(*window.log, Log{"rescanStorageArea:browsers"});
}

TEST(DashboardViewTest, MissingFeaturesShowTheirCategoryInPreparation) {
  Window window(AppLanguage::english, "", /*buildPages=*/false);
  for (CleaningCategory category : {CleaningCategory::trash, CleaningCategory::temporary,
                                    CleaningCategory::docker, CleaningCategory::applications}) {
    // Analysis is asked for although no feature page exists. The content must still be a
    // CategoryPreparationView for the chosen category, including trash, temporary and
    // applications, which have pages of their own when the features build them.
    window.view->selectCategory(category, true);
    auto* preparation =
        qobject_cast<CategoryPreparationView*>(window.view->informationPage()->content());
    ASSERT_NE(preparation, nullptr) << toString(category);
    EXPECT_EQ(preparation->category(), category);
  }
}

TEST(DashboardViewTest, StoragePageIsRebuiltWhenTheCategoryChanges) {
  Window window;
  window.view->selectCategory(CleaningCategory::temporary, false);
  QWidget* temporary = window.view->informationPage()->content();
  // Selecting the category already shown keeps the same content widget, so a page does not lose
  // its state to a repeated click.
  window.view->selectCategory(CleaningCategory::temporary, false);
  EXPECT_EQ(window.view->informationPage()->content(), temporary);
  window.view->selectCategory(CleaningCategory::browsers, false);
  // The name is compared and not the pointer, because a new widget may be given the address of a
  // deleted one.
  EXPECT_EQ(window.contentName(), QStringLiteral("storage:browsers"));
}

TEST(DashboardViewTest, PrivacyPageGetsItsSevenSections) {
  Window window;
  window.state().setPrimaryPage(DashboardPage::privacyData);
  EXPECT_EQ(window.features->privacySections,
            (QStringList{"diagnostics", "scan", "preferences", "history", "export", "deletion",
                         "support"}));
}

// A named way to bring a window into some state, with the outcome expected from it. The test of
// the main shortcuts reuses the type, and there navigates tells whether the shortcuts are enabled.
struct BlockCase {
  const char* name;
  std::function<void(Window&)> block;
  bool navigates;  // the window may go to another page
};

// What holds the window where it is, and what does not.
const std::vector<BlockCase>& navigationBlocks() {
  // Built once and shared by the tests of notifications. Each action receives the window to
  // change, so the table itself holds no window state. An alert about the finder does not hold
  // navigation back, although it does switch off the main shortcuts in a later test.
  static const std::vector<BlockCase> cases = {
      {"nothing", [](Window&) {}, true},
      {"busy module page",
       [](Window& window) { window.view->moduleNavigation().setBusy(ModulePage::docker, true); },
       false},
      {"reading runs", [](Window& window) { window.model->setBusy(true); }, false},
      {"preparing trash", [](Window& window) { window.state().setPreparingTrash(true); }, false},
      {"sheet shown", [](Window& window) { window.state().setPanel(DashboardPanel::retention()); },
       false},
      {"folder picker", [](Window& window) { window.state().setChoosingFolder(true); }, false},
      {"finder alert only", [](Window& window) { window.state().setFinderError(true); }, true},
  };
  return cases;
}

TEST(DashboardViewTest, SettingsNotificationOpensSettingsOnlyWhenNothingBlocks) {
  for (const BlockCase& item : navigationBlocks()) {
    SCOPED_TRACE(item.name);
    Window window;
    // Starts on history, which differs from both the opening page and settings, so staying put and
    // moving give different answers.
    window.state().setPrimaryPage(DashboardPage::history);
    item.block(window);
    AppNotifications::shared().postOpenSettings();
    EXPECT_EQ(window.state().primaryPage(),
              item.navigates ? DashboardPage::settings : DashboardPage::history);
  }
}

// A page's link to the Trash page and the Trash page's restore of a
// deletion's backup reach the window only while nothing holds it.
TEST(DashboardViewTest, TheTrashPageAndARestoreAreOpenedOnRequestWhenNothingBlocks) {
  for (const BlockCase& item : navigationBlocks()) {
    SCOPED_TRACE(item.name);
    Window window;
    window.state().setPrimaryPage(DashboardPage::history);
    item.block(window);
    AppNotifications::shared().postOpenTrashPage();
    // Page and category are joined into one condition: an unblocked window must have changed both.
    // The blocked rows start on history, so they must still fail it.
    EXPECT_EQ(window.state().primaryPage() == DashboardPage::storageArea &&
                  window.state().selectedCategory() == CleaningCategory::trash,
              item.navigates);
    if (item.navigates) {
      EXPECT_EQ(window.contentName(), QStringLiteral("trashRecovery"));
    }

    Window again;
    item.block(again);
    // The "sheet shown" row already has a panel before the request and the other blocked rows have
    // none. Comparing with the earlier state covers both, where a plain check for no panel would
    // fail on that row.
    const bool sheetBefore = again.state().panel().has_value();
    AppNotifications::shared().postOpenRestore(QStringLiteral("/media/drive/Quarvel-Backup-1"));
    if (!item.navigates) {
      EXPECT_EQ(again.state().panel().has_value(), sheetBefore);
      continue;
    }
    ASSERT_TRUE(again.state().panel());
    EXPECT_EQ(again.state().panel()->kind(), DashboardPanel::Kind::backup);
    // The pointer form of any_cast gives null when the payload has another type, so a wrong
    // payload fails the assertion below and does not throw.
    const auto* restore = std::any_cast<RestoreOfBackup>(&again.state().panel()->payload());
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(restore->folder, "/media/drive/Quarvel-Backup-1");
  }
}

// Once an interrupted move is dealt with on the Trash page, the area whose
// last reading named its folder reads again; another area does not.
TEST(DashboardViewTest, AnAreaThatNamedAResolvedFolderReadsAgain) {
  // Atomic because the scanner may run on a worker thread while the test reads the count on the
  // main one.
  std::atomic<int> scans = 0;
  ApplicationsInventoryModel::Services services;
  services.scanner = [&](const ApplicationInventoryOptions&, const DiagnosticCancellation&) {
    ++scans;
    return ApplicationInventoryResult{};
  };
  services.userOptions = [](const std::string&) {
    return ApplicationInventoryOptions(std::string("/nowhere"));
  };
  services.stranded = []() -> SystemResult<StrandedMoves> {
    return StrandedMoves{{"/home/ana/Applications/.Quarvel-Trash-1"}, {}};
  };
  DashboardFeatures features({}, services);
  ApplicationsInventoryModel& model = features.applicationsInventory();
  model.scan();
  // The count reaches 1 as soon as the scanner is entered, before the model has taken in the
  // result. Waiting for busy to end as well makes sure the stranded folder is known before the
  // notifications are posted.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy() && scans == 1; }, 60000));
  AppNotifications::shared().postMoveResolved(QStringLiteral("/elsewhere/.Quarvel-Trash-2"));
  // Runs the event loop briefly so that a scan wrongly started by the other folder gets a chance
  // to show up in the count.
  QTest::qWait(10);
  EXPECT_EQ(scans, 1);
  AppNotifications::shared().postMoveResolved(
      QStringLiteral("/home/ana/Applications/.Quarvel-Trash-1"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !model.busy() && scans == 2; }, 60000));
}

TEST(DashboardViewTest, MainShortcutsLiveOnlyOnAnUnblockedDiagnosticsPage) {
  const BlockCase cases[] = {
      {"nothing", [](Window&) {}, true},
      {"home page",
       [](Window& window) { window.state().setPrimaryPage(DashboardPage::categories); }, false},
      {"busy module page",
       [](Window& window) { window.view->moduleNavigation().setBusy(ModulePage::caches, true); },
       false},
      {"sheet shown",
       [](Window& window) { window.state().setPanel(DashboardPanel::backup(std::nullopt)); },
       false},
      {"folder picker", [](Window& window) { window.state().setChoosingFolder(true); }, false},
      {"folder alert", [](Window& window) { window.state().setFolderError(true); }, false},
      {"finder alert", [](Window& window) { window.state().setFinderError(true); }, false},
      {"preparing trash", [](Window& window) { window.state().setPreparingTrash(true); }, false},
  };
  for (const BlockCase& item : cases) {
    SCOPED_TRACE(item.name);
    Window window;
    item.block(window);
    // Both alerts switch the shortcuts off here, and so does merely leaving the diagnostics page.
    // This condition is stricter than the one for navigation.
    EXPECT_EQ(window.view->mainShortcutsEnabled(), item.navigates);
  }
}

TEST(DashboardViewTest, PreparingTrashDisablesTheWholeWindowContent) {
  Window window;
  window.state().setPreparingTrash(true);
  EXPECT_FALSE(window.view->centralWidget()->isEnabled());
  window.state().setPreparingTrash(false);
  EXPECT_TRUE(window.view->centralWidget()->isEnabled());
}

TEST(DashboardViewTest, NewFolderOrReadingResetsThePickedEntries) {
  // The first round picks a new folder, the second publishes a new reading; both must clear the
  // same four values.
  for (int trigger = 0; trigger < 2; ++trigger) {
    Window window;
    window.state().setSelectedTrashNames({QStringLiteral("a"), QStringLiteral("b")});
    window.state().setDirectFilePage(3);
    window.state().setAdvancedOptions({true, true});
    // Set last, because a change of the advanced options clears the failure, as the next test
    // shows. In another order the final check could pass without the reset having done anything.
    window.state().setTrashPreparationFailure(std::string("blocked"));
    if (trigger == 0) {
      window.model->chooseFolder(QStringLiteral("/tmp/elsewhere"));
    } else {
      window.model->publishReading();
    }
    EXPECT_TRUE(window.state().selectedTrashNames().isEmpty());
    EXPECT_EQ(window.state().directFilePage(), 0);
    EXPECT_EQ(window.state().advancedOptions(), TrashAdvancedOptions{});
    EXPECT_FALSE(window.state().trashPreparationFailure().has_value());
  }
}

TEST(DashboardViewTest, SwitchingAnAdvancedOptionOnlyClearsTheFailure) {
  Window window;
  window.state().setSelectedTrashNames({QStringLiteral("a")});
  window.state().setDirectFilePage(2);
  window.state().setTrashPreparationFailure(std::string("blocked"));
  window.state().setAdvancedOptions({true, false});
  EXPECT_FALSE(window.state().trashPreparationFailure().has_value());
  EXPECT_EQ(window.state().selectedTrashNames().size(), 1);
  EXPECT_EQ(window.state().directFilePage(), 2);
}

TEST(DashboardViewTest, SheetsFollowThePanelIdentity) {
  Window window(AppLanguage::spanish);
  const QUuid plan = QUuid::createUuid();
  window.state().setPanel(DashboardPanel::trash(plan, QStringLiteral("/tmp/picked"), {}));
  QDialog* first = window.view->sheet();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->windowModality(), Qt::WindowModal);
  // An entry names the panel's identity and then the language. For a trash sheet the identity is
  // the plan's id, so the same plan set again below must not open another sheet.
  EXPECT_EQ(*window.log, Log{"sheet:" + uuidText(plan).toStdString() + ":es"});

  // The same identity keeps the sheet; another one replaces it.
  window.state().setPanel(DashboardPanel::trash(plan, QStringLiteral("/tmp/picked"), {}));
  EXPECT_EQ(window.view->sheet(), first);
  window.state().setPanel(DashboardPanel::retention());
  EXPECT_NE(window.view->sheet(), first);
  EXPECT_EQ(window.log->back(), "sheet:retention:es");

  // Closing the dialog from its own side must also clear the panel in the state; otherwise the
  // state would claim a sheet that is no longer there.
  window.view->sheet()->reject();
  EXPECT_FALSE(window.state().panel().has_value());
  EXPECT_EQ(window.view->sheet(), nullptr);
}

// Activations read the system's language again without changing it; only a
// real change shows a sheet anew, and never one that carries out moves.
TEST(DashboardViewTest, OnlyARealLanguageChangeMakesTheSheetAnew) {
  struct Case {
    const char* name;
    // A function rather than a ready panel, so each case makes its own panel with a new id when it
    // runs.
    std::function<DashboardPanel()> panel;
    bool remadeOnChange;
  };
  const Case cases[] = {
      {"report", [] { return DashboardPanel::report(QUuid::createUuid(), {}); }, true},
      {"trash",
       [] { return DashboardPanel::trash(QUuid::createUuid(), QStringLiteral("/tmp/a"), {}); },
       false},
      {"permanent",
       [] { return DashboardPanel::permanent(QUuid::createUuid(), QStringLiteral("/tmp/a"), {}); },
       false},
      {"backup", [] { return DashboardPanel::backup(QUuid::createUuid(), {}); }, false},
      {"restore", [] { return DashboardPanel::backup(std::nullopt); }, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Window window(AppLanguage::spanish);
    window.state().setPanel(test.panel());
    // The guarded pointer turns null if the dialog is deleted. A remade sheet then compares as
    // different even if it lands on the old address.
    QPointer<QDialog> first = window.view->sheet();
    ASSERT_NE(first, nullptr);
    // The language is still Spanish, so even the report sheet has to survive this. The switch to
    // English below is the real change, and of these rows only the report may be replaced; the
    // panel stays set in all of them.
    window.view->appBecameActive();
    EXPECT_EQ(window.view->sheet(), first);
    window.view->languages().select(AppLanguage::english);
    EXPECT_EQ(window.view->sheet() != first, test.remadeOnChange);
    EXPECT_TRUE(window.state().panel().has_value());
  }
}

TEST(DashboardViewTest, AnAttemptedTrashReviewChoosesItsFolderAgain) {
  Window window;
  window.state().setPanel(
      DashboardPanel::permanent(QUuid::createUuid(), QStringLiteral("/tmp/reviewed"), {}));
  window.state().setSelectedTrashNames({QStringLiteral("old")});
  // The callback is available once the sheet has been asked for. Calling it stands for a review
  // whose moves were attempted: the panel's own folder is chosen again, and that choice drops the
  // picked names, as any new folder does.
  ASSERT_TRUE(window.features->attempt);
  window.features->attempt();
  EXPECT_TRUE(window.state().selectedTrashNames().isEmpty());
  EXPECT_EQ(window.model->chosenFolders, std::vector<QString>{QStringLiteral("/tmp/reviewed")});
}

TEST(DashboardViewTest, CancellingTheFolderPickerIsSilent) {
  Window window;
  window.state().setChoosingFolder(true);
  ASSERT_NE(window.view->folderPicker(), nullptr);
  window.view->folderPicker()->reject();
  EXPECT_FALSE(window.state().choosingFolder());
  EXPECT_FALSE(window.state().folderError());
  EXPECT_TRUE(window.model->chosenFolders.empty());
}

// The picked folder is checked off the main thread; the choice or the
// folder alert follows its answer.
TEST(DashboardViewTest, APickedFolderIsCheckedBeforeItIsChosen) {
  testing::TemporaryFolder tree;
  const QString readable = QString::fromStdString(tree.folder("Fotos").string());
  Window window;
  window.state().setChoosingFolder(true);
  ASSERT_NE(window.view->folderPicker(), nullptr);
  window.view->folderPicker()->selectFile(readable);
  // QFileDialog declares accept() as protected, so it is called through the public QDialog one;
  // the call still reaches the file dialog's version.
  static_cast<QDialog*>(window.view->folderPicker())->accept();
  // The picking state ends at once, before the folder has been checked. The choice itself arrives
  // later, hence the wait that follows.
  EXPECT_FALSE(window.state().choosingFolder());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.model->chosenFolders.empty(); }, 60000));
  EXPECT_EQ(window.model->chosenFolders, std::vector<QString>{readable});
  EXPECT_FALSE(window.state().folderError());

  window.state().setChoosingFolder(true);
  ASSERT_NE(window.view->folderPicker(), nullptr);
  // A file where a folder was asked for, as the dialog would hand it on.
  QFileDialog* picker = window.view->folderPicker();
  picker->selectFile(QString::fromStdString(tree.file("nota.txt", "x").string()));
  // Emitting the signal directly passes by the dialog's own check of the selection in accept(), so
  // the file reaches the window's handling.
  emit picker->finished(QDialog::Accepted);
  picker->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.state().folderError(); }, 60000));
  // Still the one folder from the first half: the refused file raised the alert and was not passed
  // to the model.
  EXPECT_EQ(window.model->chosenFolders.size(), 1U);
}

TEST(DashboardViewTest, AlertsShowTheirTextsAndCloseWithOneButton) {
  Window window(AppLanguage::spanish);
  window.state().setFolderError(true);
  auto* alert = window.view->findChild<QMessageBox*>();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->text(), QStringLiteral("Vuelve a intentarlo con una carpeta accesible."));
  EXPECT_EQ(alert->windowTitle(), QStringLiteral("No fue posible elegir la carpeta"));
  ASSERT_EQ(alert->buttons().size(), 1);
  EXPECT_EQ(alert->buttons().front()->text(), QStringLiteral("Aceptar"));
  // The click has to close the alert through the state too, so that folderError does not stay set
  // behind a closed box.
  alert->buttons().front()->click();
  EXPECT_FALSE(window.state().folderError());
}

// A set of switches as property list entries, and whether a retention check must follow from them.
// The personal trash switch alone is not enough, while direct clean-up needs no other entry.
struct RetentionCase {
  const char* name;
  std::string info;
  bool checks;
};

TEST(DashboardViewTest, RetentionIsCheckedOnlyWhenTrashReviewIsOffered) {
  const RetentionCase cases[] = {
      {"no switches", "", false},
      {"direct clean-up", "<key>QuarvelDirectCleanupEnabled</key><true/>", true},
      {"personal trash outside a local build", "<key>QuarvelPersonalTrashEnabled</key><true/>",
       false},
      {"local build with a sandbox",
       "<key>QuarvelLocalValidation</key><true/><key>QuarvelTrashDemoRoot</key>"
       "<string>/tmp/sandbox</string><key>QuarvelTrashDemoToken</key>"
       "<string>EDDBEBE9-EF18-401A-8A26-AD6722BC44BA</string>",
       true},
  };
  for (const RetentionCase& item : cases) {
    SCOPED_TRACE(item.name);
    Window window(AppLanguage::english, item.info);
    // Becoming active is what asks for the check here; the window is not shown. Other log entries
    // do not matter, since only the presence of this one is compared.
    window.view->appBecameActive();
    EXPECT_EQ(window.logged("checkBackupRetention"), item.checks);
  }
}

TEST(DashboardViewTest, OnlyTheFirstShowingAsksForARetentionCheck) {
  Window window(AppLanguage::english, "<key>QuarvelDirectCleanupEnabled</key><true/>");
  window.view->show();
  // Lets the work queued by showing the window run before the entries are counted.
  QApplication::processEvents();
  const auto checks = [&] {
    return std::count(window.log->begin(), window.log->end(), "checkBackupRetention");
  };
  const auto afterFirst = checks();
  // At least one and not exactly one, because an activation logs the same entry and may come with
  // the showing. The second showing is therefore measured against this count, not against 1.
  EXPECT_GE(afterFirst, 1);
  window.view->hide();
  window.view->show();
  QApplication::processEvents();
  EXPECT_EQ(checks(), afterFirst);
}

}  // namespace
}  // namespace quarvel
