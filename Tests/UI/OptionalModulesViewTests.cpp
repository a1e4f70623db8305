/*
 * Drives the modules view through its buttons and checks the shown widgets, the navigation state
 * and the markers on disk. Views are built with host over temporary folders; navigation belongs to
 * the fixture, so tests move either through it or through the view's own buttons. Catalog changes
 * and measures run in tasks, so a test has to let the event loop run, through idle, press, settle
 * or a signal spy, before it reads the widgets again.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

#include "Support/HangDeadline.h"
#include "Support/TemporaryFolder.h"
#include "Support/TestLocalizers.h"
#include "UI/Modules/ModuleCatalogPage.h"
#include "UI/Modules/OptionalModulesView.h"
#include "UI/RevealClick.h"
#include "UI/Shell/ModuleNavigation.h"
#include "UI/StalledReveal.h"

namespace quarvel {
namespace {

using testing::readWhole;
using testing::TemporaryFolder;

using test_localizers::english;
using test_localizers::spanish;

// Lets the widgets that a change added show themselves, as a window would
// before the next click.
void settle() {
  // Handles what is pending and returns; it does not wait for a task, which is what idle is for.
  QCoreApplication::processEvents();
}

// Searches the whole subtree, hidden widgets included, and throws if nothing matches, so the
// result needs no null check. Names such as "inspect" recur in several rows, so pass the row as
// the parent for those.
template <class Widget = QWidget>
Widget* child(const QWidget& parent, const QString& name) {
  auto* found = parent.findChild<Widget*>(name);
  if (found == nullptr) throw std::logic_error("no widget " + name.toStdString());
  return found;
}

// Waits until the catalog's registry work, which runs in a task, is done.
void idle(QWidget& page) {
  auto* catalog = qobject_cast<ModuleCatalogPage*>(&page);
  ASSERT_NE(catalog, nullptr);
  // qWaitFor keeps the event loop running, so the task's result can reach the page meanwhile. A
  // failed assertion leaves just this helper, not the calling test.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !catalog->busy(); }, testing::hangMilliseconds));
  settle();
}

// Clicks a catalog button once the catalog is idle, and waits for what the
// click started.
void press(QWidget& page, const QString& name) {
  idle(page);
  QTest::mouseClick(child<QPushButton>(page, name), Qt::LeftButton);
  idle(page);
}

// Shown buttons of a catalog row, by their object names' first part.
QStringList rowButtons(const QWidget& page, const QString& id) {
  QStringList shown;
  for (const char* kind : {"open", "uninstall", "install"}) {
    // isVisibleTo ignores whether the page itself is on screen, so rows can be read while it is
    // hidden. Expected lists have to follow the order of this loop: open, uninstall, install.
    if (child(page, QString(kind) + "." + id)->isVisibleTo(&page)) shown << kind;
  }
  return shown;
}

class OptionalModulesViewTest : public ::testing::Test {
 protected:
  TemporaryFolder temporary;
  // Only support is created here, not the folders below it, so the catalog starts with nothing
  // installed.
  std::filesystem::path folder = temporary.folder("support", 0700) / "Quarvel" / "Modules";
  PlatformLocations locations =
      PlatformLocations::forLinux(temporary.folder("home", 0700).string(), {}, ::geteuid());
  ModuleNavigation navigation;

  // The reveal argument replaces services.reveal in any case, and an empty one becomes a stub that
  // reports success; a reveal set inside services would be lost. The view is shown because
  // isVisible is false for widgets in a hidden window.
  std::unique_ptr<OptionalModulesView> host(
      const Localizer& localizer = spanish,
      AssistedMetadataView::Services services = AssistedMetadataView::systemServices(),
      AssistedMetadataView::Reveal reveal = {}) {
    // Never a real file manager in tests.
    services.reveal =
        reveal ? std::move(reveal) : [](const std::string&, const RevealFailed&) { return true; };
    auto view = std::make_unique<OptionalModulesView>(navigation, folder.string(), locations,
                                                      localizer, nullptr, services);
    view->show();
    return view;
  }
  // The catalog page, its first reading done.
  QWidget& catalog(const OptionalModulesView& view) {
    QWidget& page = *view.page(ModulePage::catalog);
    idle(page);
    return page;
  }
};

TEST_F(OptionalModulesViewTest, InstallOpenAndUninstallAModule) {
  const auto view = host(english);
  QWidget& page = catalog(*view);
  for (const auto& module : OptionalModule::catalog()) {
    EXPECT_EQ(rowButtons(page, QString::fromStdString(module.id)), QStringList{"install"});
  }
  EXPECT_FALSE(child(page, "message")->isVisibleTo(&page));
  EXPECT_FALSE(child(*view, "back")->isEnabled());
  EXPECT_EQ(child<QLabel>(*view, "heading")->text(), "Modules");

  press(page, "install.docker");
  EXPECT_EQ(rowButtons(page, "docker"), (QStringList{"open", "uninstall"}));
  EXPECT_EQ(readWhole(folder / "docker.json"), OptionalModule::catalog()[1].data());

  QTest::mouseClick(child<QPushButton>(page, "open.docker"), Qt::LeftButton);
  EXPECT_EQ(navigation.current(), ModulePage::docker);
  settle();
  EXPECT_EQ(child<QLabel>(*view, "heading")->text(), "Docker");
  EXPECT_TRUE(child(*view, "catalog")->isVisible());  // the breadcrumb's way back
  EXPECT_TRUE(child(*view, "back")->isEnabled());
  EXPECT_FALSE(page.isVisible());
  EXPECT_FALSE(page.isEnabled());
  EXPECT_TRUE(child(*view->page(ModulePage::docker), "prompt")->isVisible());

  QTest::mouseClick(child<QPushButton>(*view, "back"), Qt::LeftButton);
  EXPECT_EQ(navigation.current(), ModulePage::catalog);
  EXPECT_NE(view->page(ModulePage::docker), nullptr);  // kept while hidden
  press(page, "uninstall.docker");
  EXPECT_EQ(rowButtons(page, "docker"), QStringList{"install"});
  EXPECT_FALSE(testing::pathExists(folder / "docker.json"));
  EXPECT_FALSE(child(page, "message")->isVisibleTo(&page));
}

// The header keeps its 16-point inset around the Back button: the page's
// title never runs into it, in either language, on the catalog or deeper.
TEST_F(OptionalModulesViewTest, TheTitleKeepsItsInsetFromTheBackButton) {
  for (const Localizer* localizer : {&english, &spanish}) {
    SCOPED_TRACE(localizer == &english ? "English" : "Spanish");
    // navigation outlives the view, and the previous language left it on the docker page.
    navigation.go(ModulePage::catalog);
    const auto view = host(*localizer);
    view->resize(672, 500);
    for (const ModulePage page : {ModulePage::catalog, ModulePage::docker}) {
      navigation.go(page);
      settle();
      const QWidget& back = *child(*view, "back");
      // The breadcrumb starts with the title itself, or with its way back.
      const QWidget& first =
          page == ModulePage::catalog ? *child<QLabel>(*view, "heading") : *child(*view, "catalog");
      EXPECT_EQ(back.x(), 16);
      EXPECT_GE(back.y(), 16);
      // QRect::right() is the last pixel inside, one less than x plus width, hence the extra 1.
      // With Back at x 16 and 40 wide, right() is 55, and a title at 72 gives 72 - 55 - 1 = 16.
      // mapTo brings the title's position into the view's coordinates even if it is nested deeper.
      const int gap = first.mapTo(view.get(), QPoint(0, 0)).x() - back.geometry().right() - 1;
      EXPECT_GE(gap, 16) << "between Back and the breadcrumb";
    }
  }
}

TEST_F(OptionalModulesViewTest, AFailureShowsOneMessageUntilTheNextChange) {
  const auto view = host(spanish);
  QWidget& page = catalog(*view);
  temporary.folder("support/Quarvel/Modules", 0700);
  // The row offers install although the name is now taken, so the click runs into this file and
  // fails.
  temporary.file("support/Quarvel/Modules/caches.json", "hand-edited", 0600);

  press(page, "install.caches");
  auto* message = child<QLabel>(page, "message");
  EXPECT_TRUE(message->isVisibleTo(&page));
  EXPECT_EQ(message->text(), "No se pudo cambiar el módulo. No se modificaron tus datos.");
  EXPECT_EQ(message->textFormat(), Qt::PlainText);
  EXPECT_EQ(rowButtons(page, "caches"), QStringList{"install"});
  EXPECT_EQ(readWhole(folder / "caches.json"), "hand-edited");

  // The message keeps the language it was shown in; the rest follows.
  view->setLocalizer(english);
  EXPECT_EQ(message->text(), "No se pudo cambiar el módulo. No se modificaron tus datos.");
  EXPECT_EQ(child<QPushButton>(page, "install.caches")->text(), "Install module");

  testing::unguarded("the test's change", [&] { std::filesystem::remove(folder / "caches.json"); });
  press(page, "install.caches");
  EXPECT_FALSE(message->isVisibleTo(&page));
  EXPECT_EQ(rowButtons(page, "caches"), (QStringList{"open", "uninstall"}));

  // A marker deleted by hand: uninstalling fails and the row follows the disk.
  testing::unguarded("the test's change", [&] { std::filesystem::remove(folder / "caches.json"); });
  // The row still offers uninstall because it was last updated before the file went. The failure
  // is worded in English, the language set by now, unlike the first one.
  press(page, "uninstall.caches");
  EXPECT_EQ(message->text(), "Could not change the module. Your data was not modified.");
  EXPECT_EQ(rowButtons(page, "caches"), QStringList{"install"});
}

TEST_F(OptionalModulesViewTest, OpenOutsideAHostDoesNothing) {
  // This page has no OptionalModulesView around it and is not given the fixture's navigation, so
  // its Open button has nowhere to lead; the click must have no effect.
  ModuleCatalogPage page(ModuleRegistry(folder.string()), true);
  page.show();
  idle(page);
  press(page, "install.codex");
  QTest::mouseClick(child<QPushButton>(page, "open.codex"), Qt::LeftButton);
  EXPECT_EQ(navigation.current(), ModulePage::catalog);
  EXPECT_EQ(page.installed(), std::set<std::string>{"codex"});
}

// A location that fails the reveal's check is said to be gone, with its path.
TEST_F(OptionalModulesViewTest, ShowingALocationThatIsGoneSaysSo) {
  // Declared before the view, whose callback holds a reference to it, so that it is destroyed
  // after the view.
  std::vector<std::string> asked;
  const auto view = host(english, AssistedMetadataView::systemServices(),
                         [&asked](const std::string& path, const RevealFailed&) {
                           asked.push_back(path);
                           return false;
                         });
  navigation.go(ModulePage::caches);
  settle();
  auto* page = qobject_cast<AssistedMetadataView*>(view->page(ModulePage::caches));
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(testing::clickReveal(child<QPushButton>(*child(*page, "row.homebrew"), "reveal")));
  ASSERT_EQ(asked.size(), 1u);
  auto* box = page->findChild<QMessageBox*>("locationUnavailable");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->windowTitle(), "Could not show the location");
  EXPECT_TRUE(box->text().endsWith(QString::fromStdString("\n\n" + asked.front())));
  box->close();
}

// A location on a mount that never answers, or answers late: the page
// checks it in a task while the window goes on.
TEST_F(OptionalModulesViewTest, ALocationOnAStalledMountIsCheckedInATask) {
  // Lives outside the callback because the button handed back has to stay valid after the callback
  // returns. Each call drops the old view before it makes the next.
  std::unique_ptr<OptionalModulesView> view;
  testing::expectRevealOverStalledMounts(
      [&](const std::string&, const FileManagerCalls& calls) -> testing::RevealPage {
        view.reset();
        // Hides the fixture's member of the same name in here; host still uses the member.
        const std::string folder = temporary.folder("home/.cache/Homebrew").string();
        view = host(english, AssistedMetadataView::systemServices(),
                    fileManagerService(RevealTarget::folder, RevealStyle::selectItem, calls));
        navigation.go(ModulePage::caches);
        settle();
        auto* page = qobject_cast<AssistedMetadataView*>(view->page(ModulePage::caches));
        if (page == nullptr) return {};
        return {child<QPushButton>(*child(*page, "row.homebrew"), "reveal"), folder};
      },
      "ShowItems");
}

TEST_F(OptionalModulesViewTest, AMeasureLocksNavigationUntilItEnds) {
  std::promise<void> release;
  // Shared so that more than one measure can wait on it. Once released it stays open, so the later
  // xcode measure does not block.
  std::shared_future<void> released = release.get_future().share();
  // The worker must never outlive a failed expectation.
  const auto releaseOnce = [&, done = std::make_shared<std::once_flag>()] {
    std::call_once(*done, [&] { release.set_value(); });
  };
  // Serves as a scope exit: the deleter also runs when a failed ASSERT returns early. unique_ptr
  // skips its deleter for null, hence the dummy non-null value, which is not dereferenced. The
  // release has to come before waitForDone, or waiting for the blocked worker would not end.
  const std::unique_ptr<void, std::function<void(void*)>> guard(
      reinterpret_cast<void*>(1), [&](void*) {
        releaseOnce();
        QThreadPool::globalInstance()->waitForDone();
      });
  AssistedMetadataView::Services services;
  services.measure = [released](const RecognizedLocation& location,
                                const std::vector<RecognizedLocation>& allowed)
      -> std::expected<MetadataFootprint, BackupError> {
    released.wait();
    if (location.id == "xcode") return std::unexpected(BackupError::destination);
    EXPECT_EQ(allowed.size(), 3u);
    // These values come back as text below: 2000 bytes as "2 KB", 4 as "4 observed files", 0 as
    // "Omissions: 0" and true as "Limited coverage".
    return MetadataFootprint{2000, 4, 0, true};
  };
  const auto view = host(english, services);
  navigation.go(ModulePage::caches);
  settle();
  auto* page = qobject_cast<AssistedMetadataView*>(view->page(ModulePage::caches));
  ASSERT_NE(page, nullptr);
  QWidget* homebrew = child(*page, "row.homebrew");
  EXPECT_EQ(child<QLabel>(*view, "heading")->text(), "Caches");

  QSignalSpy measured(page, &AssistedMetadataView::measured);
  // Rows are rebuilt on every change; click() presses the button itself
  // whatever the state of the layout.
  child<QPushButton>(*homebrew, "inspect")->click();
  // The worker is held at released.wait(), so the busy state lasts as long as the checks below
  // need it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->isBusy(); }, quarvel::testing::hangMilliseconds));
  EXPECT_EQ(navigation.busyPages(), std::set<ModulePage>{ModulePage::caches});
  EXPECT_FALSE(child(*view, "back")->isEnabled());
  EXPECT_FALSE(child(*view, "catalog")->isEnabled());
  EXPECT_TRUE(child(*view, "busyNotice")->isVisible());
  for (QPushButton* button : page->findChildren<QPushButton*>("inspect")) {
    EXPECT_FALSE(button->isEnabled());
  }
  // A direct call shows that navigation itself refuses to leave a busy page, beyond the button
  // being disabled.
  navigation.back();
  EXPECT_EQ(navigation.current(), ModulePage::caches);

  releaseOnce();
  ASSERT_TRUE(measured.wait(5000));
  settle();
  EXPECT_TRUE(navigation.busyPages().empty());
  EXPECT_FALSE(child(*view, "busyNotice")->isVisible());
  // Looked up again, as the rows were rebuilt when the measure ended and the earlier pointer is
  // stale.
  homebrew = child(*page, "row.homebrew");
  EXPECT_EQ(child<QLabel>(*homebrew, "totals")->text(), "2 KB · 4 observed files");
  EXPECT_EQ(child<QLabel>(*homebrew, "coverage")->text(), "Omissions: 0 · Limited coverage");

  // A failed measure shows the failure line under its own row only.
  child<QPushButton>(*child(*page, "row.xcode"), "inspect")->click();
  ASSERT_TRUE(measured.wait(5000));
  settle();
  EXPECT_EQ(child<QLabel>(*child(*page, "row.xcode"), "failure")->text(),
            "Location missing, inaccessible or unverifiable; not a zero size.");
  // Uses findChild directly, as child would throw for a missing label and absence is what is
  // expected here. The totals of the earlier measure must survive the failure in the other row.
  EXPECT_EQ(child(*page, "row.homebrew")->findChild<QLabel*>("failure"), nullptr);
  EXPECT_NE(child(*page, "row.homebrew")->findChild<QLabel*>("totals"), nullptr);
}

}  // namespace
}  // namespace quarvel
