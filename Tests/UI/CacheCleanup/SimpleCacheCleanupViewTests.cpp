/*
 * Drives the clean-up page as a user would, by clicking its real widgets, and checks what it shows
 * and what happens to the files. Analyze starts a read in the model, whose review fills the
 * findings; confirming a move hands the choice to the run, and its results replace the findings
 * with an outcome. Some tests feed the model made-up services, others let the real inventory and
 * mover work on a temporary home. Reads and moves go on outside the UI thread, so the tests hold
 * them with shared flags and wait through the event loop before looking at results.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CleanupFixtures.h"
#include "QuarvelCacheCleanup/CacheCleanupPolicy.h"
#include "QuarvelStorageAreas/StorageAreaInventory.h"
#include "QuarvelTrash/TrashMover.h"
#include "Support/HangDeadline.h"
#include "Support/ShownTexts.h"
#include "Support/TemporaryFolder.h"
#include "UI/CacheCleanup/CacheCleanupRun.h"
#include "UI/CacheCleanup/CleanupFindingsView.h"
#include "UI/CacheCleanup/CleanupOutcomeView.h"
#include "UI/CacheCleanup/SimpleCacheCleanupView.h"
#include "UI/Pages/DisclosureGroup.h"
#include "UI/Pages/ScanSourcePicker.h"
#include "UI/Shell/ModulePresentation.h"

namespace quarvel {
namespace {

using namespace std::chrono_literals;
using testing::cacheBatch;
using testing::cachePlan;
using testing::englishSizes;
using testing::mavenMarkers;

using testing::visibleTexts;

// Searches all descendants, hidden ones included, so labels inside a closed group are found as
// well. Use visibleTexts where it matters that the user can see them.
QStringList texts(const QWidget& root, const char* name) {
  QStringList found;
  for (auto* label : root.findChildren<QLabel*>(QString::fromLatin1(name))) found << label->text();
  return found;
}

// Accepts null, so a lookup that finds no widget reads as not shown. isVisible also needs the
// ancestors to be shown, which is why the page sits in a shown host.
bool shown(const QWidget* widget) {
  return widget != nullptr && widget->isVisible();
}

// qWaitFor keeps the event loop turning, which lets results from worker threads arrive. Both flags
// must be down; after the time limit it returns false instead of hanging.
bool waitForIdle(const StorageAreaModel& model) {
  return QTest::qWaitFor([&] { return !model.busy() && !model.waitingForSystem(); },
                         quarvel::testing::hangMilliseconds);
}

// A report of one complete location and the given rows.
StorageAreaReport reportOf(StorageAreaKind kind, const std::vector<std::string>& rowPaths) {
  StorageAreaReport report;
  report.kind = kind;
  report.entries = 7;
  report.locations.push_back({"/home/u/.cache", "User caches", StorageReadState::complete});
  for (const std::string& path : rowPaths) report.rows.push_back(testing::cacheRow(path));
  return report;
}

// The page is built on the run and the run on the model, so they are taken down in the order host,
// run, model. The folder is declared first and therefore outlives them.
class SimpleCleanupViewTest : public ::testing::Test {
 protected:
  SimpleCleanupViewTest() {
    folder.folder("home", 0700);
    home = (folder.path() / "home").string();
  }
  // The flags are released first: a worker spinning in the in-use check looks at nothing but
  // holdMoves, and waitForDone would wait on it for ever. The host is reset by hand because
  // busyReports is declared after it and would otherwise be destroyed before it.
  ~SimpleCleanupViewTest() override {
    holdReads = false;
    holdMoves = false;
    // The page reports to busyReports as it goes.
    host.reset();
    // Services running on the pool read fields of this fixture, so none may be left when the
    // members go.
    QThreadPool::globalInstance()->waitForDone();
  }

  // The real inventory and review of `home`, a held in-use check that finds
  // nothing, and the Trash of `home`.
  StorageAreaModel::Services realServices() {
    StorageAreaModel::Services services;
    // Held until the test lets go or the read is cancelled. The token is passed on to the real
    // scan, which can then see the cancellation itself.
    services.scanner = [this](StorageAreaKind kind, const StorageAreaOptions& options,
                              const DiagnosticCancellation& token) {
      while (holdReads && !token.isCancelled()) std::this_thread::sleep_for(1ms);
      return StorageAreaInventory().scan(kind, options, token);
    };
    services.userOptions = [this] { return StorageAreaOptions(home, ""); };
    services.sandboxOptions = [this] { return sandbox; };
    services.cleanupPolicy = [this](bool) -> std::optional<CacheCleanupPolicy> {
      return CacheCleanupPolicy::forLocations(PlatformLocations::current(home, {}, ::geteuid()));
    };
    services.activity =
        [this](CacheProvider,
               const std::vector<std::string>&) -> std::expected<void, CacheCleanupError> {
      if (holdMoves) {
        // Counted before the wait, so a value above zero tells the test that a worker is inside
        // the check. The empty value returned at the end means not in use.
        ++heldChecks;
        while (holdMoves) std::this_thread::sleep_for(1ms);
      }
      return {};
    };
    services.trash = ReviewedCacheSelection::Mover::trash(
        std::make_shared<const TrashMover>(home + "/.local/share/Trash"));
    return services;
  }

  // Replacing the model while an old run is still built on it would leave that run without its
  // model, so a test that calls this twice resets host, run and model in between.
  void makeModel(StorageAreaKind kind, StorageAreaModel::Services services) {
    model = std::make_unique<StorageAreaModel>(kind, 10s, nullptr, std::nullopt, std::nullopt,
                                               std::move(services));
    run = std::make_unique<CacheCleanupRun>(*model);
  }

  // The page, shown inside a host that records the busy reports.
  SimpleCacheCleanupView& showPage(CleaningCategory category, bool english = true) {
    host = std::make_unique<QWidget>();
    host->resize(1000, 1400);
    ModulePresentation::install(
        *host, {[](ModulePage) {}, [this](bool busy) { busyReports.push_back(busy); }});
    auto* layout = new QVBoxLayout(host.get());
    // The host owns the page through Qt's parent link, so the raw pointer is good only until the
    // host is reset.
    page = new SimpleCacheCleanupView(english, *run, category, nullptr, englishSizes(), host.get());
    layout->addWidget(page);
    host->show();
    return *page;
  }

  // Two folders with one file each. The review makes a plan of one item out of each folder, hence
  // the total of 2 in the outcome checked later.
  void pipCache() {
    folder.folder("home/.cache", 0700);
    folder.folder("home/.cache/pip", 0700);
    for (const char* item : {"http", "wheels"}) {
      folder.folder(std::string("home/.cache/pip/") + item, 0700);
      folder.file(std::string("home/.cache/pip/") + item + "/data", std::string(1000, 'p'), 0600);
    }
  }

  testing::TemporaryFolder folder;
  std::string home;
  std::atomic<bool> holdReads{false};
  std::atomic<bool> holdMoves{false};
  std::atomic<int> heldChecks{0};
  std::optional<StorageAreaOptions> sandbox;
  std::unique_ptr<StorageAreaModel> model;
  std::unique_ptr<CacheCleanupRun> run;
  std::unique_ptr<QWidget> host;
  SimpleCacheCleanupView* page = nullptr;
  std::vector<bool> busyReports;
};

TEST_F(SimpleCleanupViewTest, EveryNewReviewChoosesEverythingReadyAgain) {
  // The review lists its plans out of string order.
  StorageAreaModel::Services services;
  const std::vector<std::string> paths = {"/h/c/zeta", "/h/c/alpha", "/h/c/mid"};
  // Holds paths by reference, so no read may be running when the test returns; the last
  // waitForIdle sees to that.
  services.scanner = [&](StorageAreaKind kind, const StorageAreaOptions&,
                         const DiagnosticCancellation&) { return reportOf(kind, paths); };
  services.userOptions = [] { return StorageAreaOptions("/h", ""); };
  services.sandboxOptions = [] { return std::nullopt; };
  services.cleanupPolicy = [](bool) {
    return std::optional<CacheCleanupPolicy>(CacheCleanupPolicy{});
  };
  services.prepareBatch = [&](const std::vector<StorageAreaRow>&, StorageAreaKind,
                              const CacheCleanupPolicy&) {
    std::vector<CacheCleanupPlan> plans;
    for (const std::string& path : paths) {
      plans.push_back(cachePlan(path, CacheProvider::pip, {{"x", 10}}));
    }
    return cacheBatch(std::move(plans));
  };
  makeModel(StorageAreaKind::temporary, std::move(services));
  SimpleCacheCleanupView& view = showPage(CleaningCategory::temporary);
  EXPECT_TRUE(view.selected().empty());
  EXPECT_EQ(view.findings(), nullptr) << "nothing read yet";

  view.analyzeButton()->click();
  ASSERT_TRUE(waitForIdle(*model));
  EXPECT_EQ(view.readyIDs(), (std::vector<std::string>{"/h/c/alpha", "/h/c/mid", "/h/c/zeta"}));
  EXPECT_EQ(view.selected(), (std::set<std::string>{"/h/c/alpha", "/h/c/mid", "/h/c/zeta"}));
  ASSERT_NE(view.findings(), nullptr);

  // Down from three lines to one: the move stays possible while a single line is ticked, and
  // unticking the last one disables it.
  view.findings()->checkbox("/h/c/mid")->click();
  view.findings()->checkbox("/h/c/alpha")->click();
  EXPECT_EQ(view.selected(), std::set<std::string>{"/h/c/zeta"});
  EXPECT_TRUE(view.findings()->moveButton()->isEnabled());
  view.findings()->checkbox("/h/c/zeta")->click();
  EXPECT_FALSE(view.findings()->moveButton()->isEnabled()) << "nothing chosen";

  // Same ids, new review: the user's unticking does not survive it.
  view.analyzeButton()->click();
  ASSERT_TRUE(waitForIdle(*model));
  EXPECT_EQ(view.selected().size(), 3u);
  EXPECT_TRUE(view.findings()->checkbox("/h/c/mid")->isChecked());
}

// Both sides of the limit: 50 markers are listed in full without a count, 51 show 50 and say so.
// The number also picks the language, 51 in English and 50 in Spanish, so each wording of the
// group's header is checked once.
TEST_F(SimpleCleanupViewTest, TheJavaGroupListsAtMostFiftyMarkers) {
  for (const int count : {50, 51}) {
    SCOPED_TRACE(count);
    StorageAreaModel::Services services;
    services.scanner = [](StorageAreaKind kind, const StorageAreaOptions&,
                          const DiagnosticCancellation&) { return reportOf(kind, {}); };
    services.userOptions = [] { return StorageAreaOptions("/h", ""); };
    services.sandboxOptions = [] { return std::nullopt; };
    services.cleanupPolicy = [](bool) {
      return std::optional<CacheCleanupPolicy>(CacheCleanupPolicy{});
    };
    services.prepareBatch = [](const std::vector<StorageAreaRow>&, StorageAreaKind,
                               const CacheCleanupPolicy&) { return cacheBatch({}); };
    // Used by reference from the services below, so the model is reset at the end of each pass,
    // before this goes out of scope.
    const auto markers = mavenMarkers(count, 10);
    services.scanMaven = [&](const std::string&, int, int, double) {
      MavenMarkerInventory inventory;
      for (const auto& plan : markers) inventory.markers.push_back(plan.marker);
      return inventory;
    };
    services.prepareMaven = [&](const std::vector<MavenCacheMarker>&, const CacheCleanupPolicy&) {
      return MavenMarkerPreparation{markers, 0, 0, {}};
    };
    makeModel(StorageAreaKind::java, std::move(services));
    SimpleCacheCleanupView& view = showPage(CleaningCategory::java, count == 51);
    view.analyzeButton()->click();
    ASSERT_TRUE(waitForIdle(*model));

    EXPECT_EQ(view.selected(), std::set<std::string>{"maven-markers"});
    ASSERT_NE(view.findings(), nullptr);
    ASSERT_NE(view.findings()->checkbox("maven-markers"), nullptr);
    EXPECT_EQ(texts(view, "markerPath").size(), 50);
    EXPECT_EQ(texts(view, "markerPath").front(), QString::fromStdString(markers[0].marker.url));
    const QStringList shownCount = texts(view, "markerCount");
    if (count == 51) {
      EXPECT_EQ(shownCount, QStringList{"Showing 50 paths out of 51"});
    } else {
      EXPECT_TRUE(shownCount.isEmpty());
    }
    auto* group = view.findChild<DisclosureGroup*>("javaFiles");
    ASSERT_NE(group, nullptr);
    EXPECT_FALSE(group->isOpen());
    EXPECT_EQ(group->header()->text(), count == 51
                                           ? "Java files in this scan"
                                           : QString::fromUtf8("Archivos Java de este análisis"));
    // Page, run, model: each is built on the next, so the order cannot be swapped.
    host.reset();
    run.reset();
    model.reset();
  }
}

TEST_F(SimpleCleanupViewTest, TheSourceMenuAndTheDemoLabelFollowTheSandbox) {
  for (const bool withSandbox : {false, true}) {
    SCOPED_TRACE(withSandbox);
    sandbox = withSandbox ? std::optional(StorageAreaOptions(home + "/sandbox", "")) : std::nullopt;
    makeModel(StorageAreaKind::temporary, realServices());
    SimpleCacheCleanupView& view = showPage(CleaningCategory::temporary);
    EXPECT_EQ(view.sourcePicker() != nullptr, withSandbox);
    EXPECT_FALSE(shown(view.findChild<QWidget*>("demoNote")));
    if (withSandbox) {
      emit view.sourcePicker()->demoChosen(true);
      EXPECT_TRUE(model->isDemo());
      EXPECT_FALSE(model->busy()) << "choosing a source reads nothing";
      EXPECT_TRUE(shown(view.findChild<QWidget*>("demoNote")));
      EXPECT_TRUE(view.sourcePicker()->demo());
    }
    host.reset();
    run.reset();
    model.reset();
  }
}

TEST_F(SimpleCleanupViewTest, LeavingDuringAReadCancelsItAndReportsNotBusy) {
  makeModel(StorageAreaKind::temporary, realServices());
  SimpleCacheCleanupView& view = showPage(CleaningCategory::temporary);
  // Set before the click, so the read is still pending when the reading state is checked.
  holdReads = true;
  view.analyzeButton()->click();
  ASSERT_TRUE(model->busy());
  EXPECT_EQ(view.controls().state, cleanup_screen::ScreenState::reading);
  EXPECT_TRUE(shown(view.cancelButton()));
  EXPECT_FALSE(shown(view.analyzeButton()));
  EXPECT_TRUE(visibleTexts(view).contains("Finding and checking temporary files…"));

  busyReports.clear();
  // Hiding cancels at once: the model stops being busy without the event loop turning, even if the
  // worker has yet to return.
  view.hide();
  EXPECT_FALSE(model->busy());
  EXPECT_EQ(model->interruption(), StorageAreaModel::ScanInterruption::cancelled);
  EXPECT_EQ(busyReports, std::vector<bool>{false});
  holdReads = false;
  ASSERT_TRUE(waitForIdle(*model));
}

// Goes through the whole path: analyze, cancel the dialog, confirm, stop in the first plan, leave
// and return, read the outcome, analyze again. The stop must leave http in the Trash and wheels
// where it was.
TEST_F(SimpleCleanupViewTest, ConfirmMoveStopAndReadTheOutcome) {
  pipCache();
  makeModel(StorageAreaKind::temporary, realServices());
  SimpleCacheCleanupView& view = showPage(CleaningCategory::temporary);
  view.analyzeButton()->click();
  ASSERT_TRUE(waitForIdle(*model));
  ASSERT_NE(view.findings(), nullptr);
  ASSERT_EQ(view.findings()->findings().kind, cleanup_screen::FindingsCase::offer);
  EXPECT_FALSE(view.selected().empty());

  // The dialog: its title, the size of the choice, the destructive action
  // first.
  view.findings()->moveButton()->click();
  QDialog* dialog = view.confirmation();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->findChild<QLabel*>("title")->text(), "Move the selection to Trash?");
  EXPECT_TRUE(dialog->findChild<QLabel*>("message")->text().endsWith(
      ". Items will be checked again before moving. Trash will not be emptied "
      "and no backup "
      "will be created."));
  auto* confirm = dialog->findChild<QPushButton*>("confirmMove");
  auto* cancel = dialog->findChild<QPushButton*>("cancelMove");
  ASSERT_TRUE(confirm && cancel);
  EXPECT_LT(confirm->x(), cancel->x());
  cancel->click();
  EXPECT_FALSE(run->moving()) << "Cancel moves nothing";
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.confirmation() == nullptr; },
                              quarvel::testing::hangMilliseconds));

  // Set before confirming, so the first plan halts in its in-use check and the moving state lasts
  // long enough to be examined.
  holdMoves = true;
  busyReports.clear();
  view.findings()->moveButton()->click();
  ASSERT_NE(view.confirmation(), nullptr);
  view.confirmation()->findChild<QPushButton*>("confirmMove")->click();
  ASSERT_TRUE(run->moving());
  // Widgets added to a shown page appear with the next event loop pass.
  QCoreApplication::processEvents();

  // Moving: nothing but Stop can be pressed.
  EXPECT_EQ(busyReports, std::vector<bool>{true});
  EXPECT_EQ(view.findings(), nullptr);
  EXPECT_FALSE(view.analyzeButton()->isEnabled());
  ASSERT_TRUE(shown(view.stopButton()));
  EXPECT_TRUE(view.stopButton()->isEnabled());
  EXPECT_TRUE(visibleTexts(view).contains("Preparing to move to Trash…"));

  // Stop while the first of the two plans (http, wheels) runs.
  ASSERT_TRUE(QTest::qWaitFor([&] { return heldChecks > 0; }, quarvel::testing::hangMilliseconds));
  // A held check shows that the first plan has started; a stop before that could leave both plans
  // pending and change the counts below.
  view.stopButton()->click();
  EXPECT_EQ(view.controls().state, cleanup_screen::ScreenState::stopping);
  EXPECT_FALSE(view.stopButton()->isEnabled());

  // Leaving the page lets the move run on; coming back shows it again.
  view.hide();
  // Unlike a read, a move is not cancelled by leaving. Only the busy reports change: false on
  // hiding, true on showing again.
  EXPECT_TRUE(run->moving());
  view.show();
  EXPECT_EQ(busyReports, (std::vector<bool>{true, false, true}));

  // Lets the worker leave the check and finish the first plan; the stop takes effect before the
  // second.
  holdMoves = false;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !run->moving(); }, quarvel::testing::hangMilliseconds));
  EXPECT_EQ(busyReports, (std::vector<bool>{true, false, true, false}));
  // A new read of the caches follows the move, so the model can still be busy after the run has
  // ended.
  ASSERT_TRUE(waitForIdle(*model));

  // The started plan ran to its end; the next one never started.
  ASSERT_NE(view.outcome(), nullptr);
  // One item moved of two, one dealt with, no error. The texts below follow from this: 1 - 1 = 0
  // not moved and 2 - 1 = 1 pending.
  EXPECT_EQ(view.outcome()->counts(), (cleanup_screen::OutcomeCounts{1, 2, 1, std::nullopt}));
  QCoreApplication::processEvents();
  EXPECT_TRUE(visibleTexts(view).contains("In Trash: 1/2"));
  EXPECT_TRUE(visibleTexts(view).contains(QString::fromUtf8("Not moved: 0 · Pending: 1")));
  EXPECT_TRUE(testing::pathExists(home + "/.local/share/Trash/files/http"));
  EXPECT_TRUE(testing::pathExists(home + "/.cache/pip/wheels/data"));
  EXPECT_EQ(view.controls().state, cleanup_screen::ScreenState::done);
  EXPECT_EQ(view.findings(), nullptr) << "hidden after the re-read while outcomes show";

  // Analyze empties the outcome and brings the findings back.
  view.analyzeButton()->click();
  ASSERT_TRUE(waitForIdle(*model));
  EXPECT_EQ(view.outcome(), nullptr);
  ASSERT_NE(view.findings(), nullptr);
}

}  // namespace
}  // namespace quarvel
