/*
 * Drives the inventory page through its real widgets, alone and inside the modules host, over a
 * small Codex home in a temporary folder. The folder picker is replaced by a canned answer, while
 * the scan is the real one behind a wrapper that counts calls and can hold them. A test clicks
 * Inspect, lets finishScan run the event loop until scanFinished arrives, then reads labels by
 * object name. The scan count and the hold flag are atomic because the wrapper shares them with
 * the test while a scan is in progress.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "QuarvelAppInfo/AppInfo.h"
#include "QuarvelCodex/CodexInventory.h"
#include "Support/HangDeadline.h"
#include "Support/TemporaryFolder.h"
#include "Support/TestLocalizers.h"
#include "UI/Codex/CodexInventoryView.h"
#include "UI/Codex/CodexProjectCleanupPolicy.h"
#include "UI/Codex/CodexProjectCleanupView.h"
#include "UI/Modules/OptionalModulesView.h"
#include "UI/Shell/ModuleNavigation.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;

using test_localizers::english;
using test_localizers::spanish;

// The search is recursive and the type must match as well as the name. Names such as "footprint"
// occur in several places, so callers pass the narrowest parent they can. Throwing makes a missing
// widget a test failure instead of a null dereference.
template <class Widget = QWidget>
Widget* child(const QWidget& parent, const QString& name) {
  auto* found = parent.findChild<Widget*>(name);
  if (found == nullptr) throw std::logic_error("no widget " + name.toStdString());
  return found;
}

QString text(const QWidget& parent, const QString& name) {
  return child<QLabel>(parent, name)->text();
}

// Visibility is judged relative to the parent: a hidden widget between the two counts, but the
// parent itself need not be on screen.
bool shown(const QWidget& parent, const QString& name) {
  return child(parent, name)->isVisibleTo(&parent);
}

// A Codex home with something in most categories, beside the user's home.
class CodexInventoryViewTest : public ::testing::Test {
 protected:
  // The sizes add up to 100 + 5,000 + 3,000 + 700 = 8,800 bytes in four files and six folders
  // below the root. The expected labels of the tests rest on these numbers, so adding a file here
  // changes them.
  CodexInventoryViewTest() {
    tree.file("codex/auth.json", std::string(100, 'a'));
    tree.file("codex/sessions/2025/rollout-1.jsonl", std::string(5000, 's'));
    tree.file("codex/worktrees/app/node_modules/x.js", std::string(3000, 'n'));
    tree.file("codex/log/codex-tui.log", std::string(700, 'l'));
    services = CodexInventoryView::systemServices(home);
    // Returns whatever the test put in chosen; an empty value stands for a cancelled picker. The
    // lambda points into the fixture, so a page must not outlive it.
    services.choose = [this](QWidget*, const QString& start, bool) {
      ++chooserOpened;
      chooserStart = start;
      return chosen;
    };
    // The init capture copies the real scan before the assignment replaces it. Calling
    // services.scan from inside the body instead would make the wrapper call itself.
    services.scan = [this, scan = services.scan](const std::string& root,
                                                 const CodexInventoryLimits& limits,
                                                 const CodexInventoryCancellation& cancellation) {
      ++scans;
      if (holdScan) {
        // Stands for a long walk: ends when the page cancels it or the test
        // lets it go.
        for (int i = 0; i < 500 && holdScan && !cancellation.isCancelled(); ++i) {
          // At most 500 rounds of 10 ms, about 5 seconds, so a forgotten hold ends by itself
          // within the 10 seconds that finishScan allows.
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      }
      // The real scan runs even after a cancel, with the same token, and so returns a report
      // marked cancelled.
      return scan(root, limits, cancellation);
    };
  }
  ~CodexInventoryViewTest() override {
    // The pages are gone and have cancelled their scans; none may outlive
    // the fixture it reads.
    holdScan = false;
    // The hold is released first; otherwise this wait could last until the hold times out.
    QThreadPool::globalInstance()->waitForDone();
    // Delivers what the finished workers posted to this thread while the fixture's members still
    // exist.
    QCoreApplication::processEvents();
  }

  // The root is given outright and no navigation is passed, so a page built this way has no host
  // to lock or to send to another page.
  std::unique_ptr<CodexInventoryView> standalone(const Localizer& localizer = english,
                                                 bool projectCleanup = false) {
    auto view = std::make_unique<CodexInventoryView>(localizer, root, std::nullopt, projectCleanup,
                                                     services);
    view->show();
    return view;
  }

  // Unlike standalone, this passes no root: the page works it out from the environment and the
  // home folder. Tests that need the prepared tree must choose it through the picker first.
  std::unique_ptr<OptionalModulesView> host(Environment environment = {},
                                            bool projectCleanup = false) {
    // The project page it may open finds nothing and moves nothing.
    CodexProjectCleanupView::Services projects;
    projects.controller.discover = [](const CodexInventoryCancellation&) {
      return CodexDiscoveryReport{};
    };
    projects.session.review = [](const std::string&) -> CodexCleanupSession::ReviewResult {
      return refuse(CodexCleanupFailure::verification);
    };
    projects.session.batch = [](const CodexCleanupPlan&, const CodexCleanupSession::Selection&,
                                const CodexInventoryCancellation&) {
      return std::vector<TrashMoveOutcome>{};
    };
    // The same wrapped services reach the hosted page, so holdScan, scans and chosen work here
    // too.
    CodexPageSetup codex{std::move(environment), projectCleanup, services, projects};
    auto view = std::make_unique<OptionalModulesView>(
        navigation, (tree / "modules").native(), PlatformLocations::forLinux(home, {}, ::geteuid()),
        english, nullptr, AssistedMetadataView::systemServices(), std::move(codex));
    view->show();
    // Opens the inventory page through the shared navigation, then runs pending events, so callers
    // can fetch it with page().
    navigation.go(ModulePage::codex);
    QCoreApplication::processEvents();
    return view;
  }

  // Call this after starting a scan without running the event loop in between, or the signal may
  // arrive before the spy exists and the wait will time out. A failed ASSERT leaves only this
  // helper, not the calling test, which is why callers go on to assert that a report exists.
  static void finishScan(CodexInventoryView& page) {
    QSignalSpy finished(&page, &CodexInventoryView::scanFinished);
    ASSERT_TRUE(finished.wait(10'000));
    // Widgets added to a shown page show themselves on the next pass.
    QCoreApplication::processEvents();
  }

  // Declared first because home and root are created inside it by their initializers, and
  // destroyed last for the same reason.
  TemporaryFolder tree;
  std::string home = tree.folder("home", 0700);
  // Lies beside the home folder, not at its .codex, so a page that falls back to the default
  // location doesn't find this tree.
  std::string root = tree.folder("codex");
  ModuleNavigation navigation;
  CodexInventoryView::Services services;
  // Empty means the picker was cancelled; tests set it before clicking Choose.
  std::optional<std::string> chosen;
  QString chooserStart;
  int chooserOpened = 0;
  std::atomic<int> scans = 0;
  std::atomic<bool> holdScan = false;
};

// Neither opening the page nor picking a folder may read the disk; a scan needs its own click.
TEST_F(CodexInventoryViewTest, OpeningAndChoosingStartNothing) {
  const auto view = standalone();
  QCoreApplication::processEvents();
  EXPECT_EQ(text(*view, "root"), QString::fromStdString(root));
  EXPECT_TRUE(shown(*view, "hint"));
  EXPECT_FALSE(shown(*view, "results"));
  EXPECT_TRUE(child(*view, "inspect")->isEnabled());

  // Cancelling the picker changes nothing.
  child<QPushButton>(*view, "choose")->click();
  EXPECT_EQ(chooserOpened, 1);
  // The picker opens in the parent of the current root, which here is the temporary folder itself.
  EXPECT_EQ(chooserStart, tree.path().native().c_str());
  EXPECT_EQ(view->root(), root);

  // This folder is never created, yet the page accepts it: a choice is not checked until it is
  // scanned.
  chosen = (tree / "elsewhere").native();
  child<QPushButton>(*view, "choose")->click();
  EXPECT_EQ(view->root(), chosen);
  EXPECT_EQ(text(*view, "root"), QString::fromStdString(*chosen));
  QCoreApplication::processEvents();
  // Events ran just before this, so a scan queued by either choice would have had its chance to
  // start. The busy check covers one that started but has not reached the counter.
  EXPECT_EQ(scans.load(), 0);
  EXPECT_FALSE(view->isBusy());
}

TEST_F(CodexInventoryViewTest, AScannedHomeShowsItsGroupsInBothLanguages) {
  const auto view = standalone(english);
  child<QPushButton>(*view, "inspect")->click();
  finishScan(*view);
  ASSERT_TRUE(view->report().has_value());
  EXPECT_FALSE(shown(*view, "hint"));
  EXPECT_FALSE(shown(*view, "error"));
  EXPECT_EQ(text(*view, "status"), "Inventory finished within scope");
  // 8,800 bytes round to 9 KB.
  EXPECT_EQ(text(*view, "logical"), "Observed logical size: 9 KB");
  // The ten entries are the four files plus sessions, 2025, worktrees, app, node_modules and log;
  // the root itself is not counted.
  EXPECT_EQ(text(*view, "counts"), "4 files counted · 10 entries checked");

  // Only the categories with entries have a group, in the categories' order.
  QStringList groups;
  // The dot in the pattern keeps out groupTitle and groupLabel, which are names of widgets inside
  // a group.
  for (auto* group : view->findChildren<QWidget*>(QRegularExpression("^group\\."))) {
    groups << group->objectName();
  }
  EXPECT_EQ(groups,
            (QStringList{"group.settings", "group.conversations", "group.work", "group.logs"}));
  QWidget* work = child(*view, "group.work");
  EXPECT_EQ(text(*work, "groupTitle"), "Projects and worktrees · protected");
  // The single root item is worktrees; the folders nested in it add to its size, not to the count.
  EXPECT_EQ(text(*work, "groupLabel"), "3 KB · 1 root items");
  // Collapsed at first; the rows show once opened.
  EXPECT_FALSE(child(*work, "row")->isVisibleTo(view.get()));
  child<QToolButton>(*work, "disclosure")->click();
  EXPECT_TRUE(child(*work, "row")->isVisibleTo(view.get()));
  EXPECT_EQ(text(*work, "footprint"), "3 KB");
  // These are the 3,000 bytes of node_modules again, already part of the work group, so the two
  // figures must not be added.
  QWidget* generated = child(*view, "generated");
  EXPECT_EQ(text(*generated, "footprint"), "3 KB");

  // The texts change from the report already held, without another scan.
  view->setLocalizer(spanish);
  QCoreApplication::processEvents();
  EXPECT_EQ(text(*view, "status"), "Inventario terminado dentro del alcance");
  EXPECT_EQ(text(*view, "counts"), "4 archivos contados · 10 entradas revisadas");
  // Looked up again so the test doesn't depend on the old widget surviving the change of language.
  work = child(*view, "group.work");
  EXPECT_EQ(text(*work, "groupTitle"), "Proyectos y worktrees · protegidos");
  // The open group stays open through the change of language.
  EXPECT_TRUE(child(*work, "row")->isVisibleTo(view.get()));

  // A home without generated folders shows no generated block.
  testing::unguarded("the test's change of the home",
                     [&] { std::filesystem::remove_all(tree / "codex/worktrees"); });
  child<QPushButton>(*view, "inspect")->click();
  finishScan(*view);
  // Uses findChild directly because the child helper throws when a widget is absent, and absence
  // is what is expected here.
  EXPECT_EQ(view->findChild<QWidget*>("generated"), nullptr);
  EXPECT_EQ(view->findChild<QWidget*>("group.work"), nullptr);
}

// The link points at the valid root, so it is refused for being a link and not for its contents.
// The plain folder can be opened but holds nothing that marks a Codex home. Both cases run on one
// page, which shows that a second failure replaces the first message.
TEST_F(CodexInventoryViewTest, RefusedRootsShowOneOfTwoMessages) {
  tree.file("plain/notes.txt", "x");
  tree.link(root, "linked-codex");
  const struct {
    const char* name;
    std::string root;
    const char* message;
  } cases[] = {
      {"a link", tree / "linked-codex",
       "Could not open an owned, verifiable Codex root. It may be missing, inaccessible or "
       "linked. Choose the actual folder; this is not a zero size."},
      {"no marker", tree / "plain",
       "That folder was not recognized as a Codex root. File contents were not inspected. Choose "
       "the correct location; this is not a zero size."},
  };
  const auto view = standalone();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    chosen = c.root;
    child<QPushButton>(*view, "choose")->click();
    child<QPushButton>(*view, "inspect")->click();
    finishScan(*view);
    EXPECT_FALSE(view->report().has_value());
    EXPECT_TRUE(shown(*view, "error"));
    EXPECT_EQ(text(*view, "error"), c.message);
    // The accessible name must follow the message, so assistive technology reads the same text as
    // the screen shows.
    EXPECT_EQ(child(*view, "error")->accessibleName(), c.message);
    EXPECT_TRUE(shown(*view, "hint"));
  }
  // Choosing again clears the message.
  chosen = root;
  // Choosing alone removes the error; no new scan is needed.
  child<QPushButton>(*view, "choose")->click();
  EXPECT_FALSE(shown(*view, "error"));
}

TEST_F(CodexInventoryViewTest, CancelGivesThePartialReportNotAnError) {
  // Set before Inspect is clicked, so the scan is still in progress while the busy state is
  // checked.
  holdScan = true;
  const auto view = host();
  auto* page = qobject_cast<CodexInventoryView*>(view->page(ModulePage::codex));
  ASSERT_NE(page, nullptr);
  // With no CODEX_HOME in the environment, the root falls back to .codex in the home folder. The
  // fixture creates nothing there, hence the choice that follows.
  EXPECT_EQ(text(*page, "root"), QString::fromStdString(home + "/.codex"));
  chosen = root;
  child<QPushButton>(*page, "choose")->click();

  child<QPushButton>(*page, "inspect")->click();
  ASSERT_TRUE(page->isBusy());
  // The host locks its navigation while the page scans.
  EXPECT_EQ(navigation.busyPages(), std::set<ModulePage>{ModulePage::codex});
  EXPECT_TRUE(child(*view, "busyNotice")->isVisible());
  // Going back is ignored while a page is busy, so the current page stays the same.
  navigation.back();
  EXPECT_EQ(navigation.current(), ModulePage::codex);
  EXPECT_TRUE(shown(*page, "cancel"));
  EXPECT_TRUE(shown(*page, "progress"));
  EXPECT_EQ(child(*page, "progress")->findChild<QLabel*>()->text(), "Reading metadata…");
  EXPECT_FALSE(shown(*page, "hint"));
  EXPECT_FALSE(child(*page, "choose")->isEnabled());
  EXPECT_FALSE(child(*page, "inspect")->isEnabled());
  EXPECT_FALSE(shown(*page, "close"));  // hosted: no Close button

  // The wrapper sees the cancelled token on its next 10 ms round and lets the real scan return its
  // partial report.
  child<QPushButton>(*page, "cancel")->click();
  finishScan(*page);
  EXPECT_TRUE(navigation.busyPages().empty());
  // Cancelling is an outcome with a report, so the error label stays hidden and the status line
  // tells the user.
  EXPECT_FALSE(shown(*page, "error"));
  ASSERT_TRUE(page->report().has_value());
  EXPECT_TRUE(page->report()->cancelled);
  EXPECT_EQ(text(*page, "status"), "Inventory cancelled · partial result");
  EXPECT_TRUE(text(*page, "issues").endsWith("Limit/cancellation: Yes"));
  EXPECT_FALSE(shown(*page, "cancel"));
  EXPECT_TRUE(child(*page, "inspect")->isEnabled());
}

// A relative CODEX_HOME is refused rather than resolved or replaced by the default folder, which
// could point the page at a home the user didn't mean.
TEST_F(CodexInventoryViewTest, ARelativeCodexHomeLeavesThePageWithoutARoot) {
  const auto view = host({{"CODEX_HOME", "relative/codex"}});
  auto* page = qobject_cast<CodexInventoryView*>(view->page(ModulePage::codex));
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->root().has_value());
  EXPECT_EQ(text(*page, "root"),
            "CODEX_HOME is not a valid absolute path. Choose your Codex folder.");
  EXPECT_FALSE(child(*page, "inspect")->isEnabled());
  // Called directly because the disabled button can't be clicked; scan must check for a missing
  // root by itself.
  page->scan();  // nothing to scan
  EXPECT_FALSE(page->isBusy());

  chosen = root;
  child<QPushButton>(*page, "choose")->click();
  // Without a root the picker starts wherever it likes.
  EXPECT_TRUE(chooserStart.isEmpty());
  EXPECT_TRUE(child(*page, "inspect")->isEnabled());
  EXPECT_EQ(text(*page, "root"), QString::fromStdString(root));
  EXPECT_EQ(scans.load(), 0);
}

// Only a boolean true in the property list offers the button. The text YES, false and a missing
// key all leave it hidden.
TEST_F(CodexInventoryViewTest, TheProjectButtonFollowsTheBuildSwitch) {
  const auto plist = [](const std::string& value) {
    return AppInfo::fromPropertyList(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + value +
        "</dict></plist>");
  };
  const struct {
    const char* name;
    AppInfo info;
    bool offered;
  } cases[] = {
      {"true", plist("<key>QuarvelCodexProjectCleanupEnabled</key><true/>"), true},
      {"false", plist("<key>QuarvelCodexProjectCleanupEnabled</key><false/>"), false},
      {"a text", plist("<key>QuarvelCodexProjectCleanupEnabled</key><string>YES</string>"), false},
      {"absent", plist(""), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool enabled = CodexProjectCleanupPolicy::enabled(c.info);
    EXPECT_EQ(enabled, c.offered);
    // The page gets the policy's answer as a plain flag, so this checks the way from property list
    // to button in one go.
    const auto view = standalone(english, enabled);
    EXPECT_EQ(shown(*view, "projects"), c.offered);
  }

  // Without a host the button does nothing; inside one it opens the
  // project page.
  const auto alone = standalone(english, true);
  EXPECT_EQ(child<QPushButton>(*alone, "projects")->text(), "Review project generated folders…");
  child<QPushButton>(*alone, "projects")->click();
  // The catalog is where the fixture's navigation starts, so it shows that the click moved
  // nothing.
  EXPECT_EQ(navigation.current(), ModulePage::catalog);
  const auto view = host({}, true);
  auto* page = view->page(ModulePage::codex);
  child<QPushButton>(*page, "projects")->click();
  EXPECT_EQ(navigation.current(), ModulePage::codexProjects);
}

// Busy has two meanings here: the host's lock ends when the view is hidden, while the page stays
// busy until its scan is done.
TEST_F(CodexInventoryViewTest, LeavingThePageFreesTheHostButTheScanGoesOn) {
  holdScan = true;
  const auto view = host();
  auto* page = qobject_cast<CodexInventoryView*>(view->page(ModulePage::codex));
  chosen = root;
  child<QPushButton>(*page, "choose")->click();
  child<QPushButton>(*page, "inspect")->click();
  EXPECT_FALSE(navigation.busyPages().empty());
  view->hide();
  EXPECT_TRUE(navigation.busyPages().empty());
  EXPECT_TRUE(page->isBusy());
  // Lets the held scan finish by itself; the report must then be complete, which shows that hiding
  // didn't cancel it.
  holdScan = false;
  finishScan(*page);
  ASSERT_TRUE(page->report().has_value());
  EXPECT_FALSE(page->report()->cancelled);
}

TEST_F(CodexInventoryViewTest, StandaloneItIsAFixedWindowThatEscapeCloses) {
  const auto view = standalone(spanish);
  EXPECT_EQ(view->size(), CodexInventoryView::standaloneSize);
  auto* close = child<QPushButton>(*view, "close");
  EXPECT_TRUE(close->isVisible());
  EXPECT_EQ(close->text(), "Cerrar");

  // While a scan runs the window neither closes nor lets Close be pressed.
  holdScan = true;
  child<QPushButton>(*view, "inspect")->click();
  EXPECT_FALSE(close->isEnabled());
  // QWidget::close returns false when the close is refused, so the result is checked as well as
  // the visibility.
  EXPECT_FALSE(view->close());
  EXPECT_TRUE(view->isVisible());
  // Cancels through the method, since the aim is just to end the held scan before testing Escape.
  view->cancel();
  finishScan(*view);

  EXPECT_TRUE(close->isEnabled());
  view->activateWindow();
  // The window must be active before the key is sent, as Qt triggers window shortcuts only in the
  // active window.
  ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
  QTest::keyClick(view.get(), Qt::Key_Escape);
  // Runs the event loop until the window is hidden, so the test passes even if the close is
  // handled after the key press returns.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return !view->isVisible(); }, quarvel::testing::hangMilliseconds));
}

}  // namespace
}  // namespace quarvel
