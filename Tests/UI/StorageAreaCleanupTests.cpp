/*
 * Tests what a storage-area read prepares for cleaning, and the move of a chosen selection to the
 * Trash. The model tests replace every step with `FakeCleanup`, which can hold the worker in the
 * middle of the preparation; the move tests use `MoveFixture`, with real files in a temporary home
 * and a real mover. Control goes from a scan to its report, then to the review and the Maven
 * markers, then through CacheCleanupRun to the move, and from there back to a new read that is
 * compared with what was moved. Work runs on other threads, so results are looked at after waiting
 * for the model to be idle, and a fixture must outlive the work that uses it.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "QuarvelCacheCleanup/CacheCleanupFixtures.h"
#include "QuarvelLocalization/Localizer.h"
#include "Support/HangDeadline.h"
#include "Support/TemporaryFolder.h"
#include "UI/CacheCleanup/CacheCleanupRun.h"
#include "UI/StorageAreas/StorageAreaModel.h"
#include "UI/Window/DashboardFeatures.h"

// The clean-up side of the storage-area model: what it prepares after a
// read and publishes, and the move of a reviewed selection that the window
// keeps beside it.

namespace quarvel {
namespace {

using namespace std::chrono_literals;
using Paths = std::set<std::string>;

// The policy and the options of the fake both start from this home, so the paths in the rows and
// the paths the policy allows agree.
const std::string userHome = "/user/Home";

// The policy is made for the effective user of the test process, not for a fixed number, so the
// tests do not depend on who runs them.
CacheCleanupPolicy userPolicy() {
  return CacheCleanupPolicy::forLocations(PlatformLocations::forLinux(userHome, {}, ::geteuid()));
}

// A complete, readable row in which only the path matters. The name is what follows the last
// slash, so "/p" gives "p"; without a slash the whole text is used, because the position wraps
// round to 0.
StorageAreaRow rowAt(const std::string& path) {
  return {path,  path.substr(path.rfind('/') + 1), "owner", path, 10, 10,
          "1:2", StorageReadState::complete,       1,       false};
}

// The row each kind may clean under the user's home.
std::string cleanableRow(StorageAreaKind kind) {
  // Paths are taken from the policy where it has them, so the tests follow it if its locations
  // change. The default branch serves temporary, python and also trash, where the row exists but
  // must not be prepared.
  const auto policy = userPolicy();
  switch (kind) {
    case StorageAreaKind::browsers: return policy.chromeFolders.front() + "/Default/Cache";
    case StorageAreaKind::java: return userHome + "/.gradle/caches/build-cache-1";
    default: return policy.pipCache;
  }
}

// A plan with as much as the comparisons need: its root is the path of the row and each item has
// just a name. With root "/p" and item "a" the reviewed path is "/p/a".
CacheCleanupPlan planOf(const StorageAreaRow& row, const std::vector<std::string>& items) {
  CacheCleanupPlan plan;
  plan.row = row;
  plan.root = row.path;
  for (const auto& name : items) {
    TrashReviewItem item;
    item.name = name;
    plan.items.push_back(item);
  }
  return plan;
}

// A marker plan whose path is the given one and whose item is named after the last part of it.
MavenMarkerPlan markerAt(const std::string& url) {
  MavenMarkerPlan plan;
  plan.marker.url = url;
  plan.item.name = url.substr(url.rfind('/') + 1);
  return plan;
}

// Preparation steps that record what they were given and can hold the
// worker until the test lets go.
struct FakeCleanup {
  // The arguments of one marker scan, kept so that a test can check the limits the model passes
  // on.
  struct Scan {
    std::string home;
    int markers;
    int entries;
    double seconds;
  };

  // The steps hold a pointer to this object and run on a worker, so it must outlive both the model
  // and any work still running.
  StorageAreaModel::Services services() {
    StorageAreaModel::Services services;
    services.scanner = [this](StorageAreaKind kind, const StorageAreaOptions&,
                              const DiagnosticCancellation& token) {
      ++reads;
      StorageAreaReport report;
      report.kind = kind;
      report.rows = rows;
      // The fake reports the state of the token at the time of the read. A cancellation that comes
      // later, during the preparation, is therefore not in the report.
      report.cancelled = token.isCancelled();
      return report;
    };
    services.userOptions = [] { return StorageAreaOptions(userHome, "/user/Temporary"); };
    services.sandboxOptions = [] { return std::nullopt; };
    // The policy is looked up at each call, so a test can remove it before scanning to get an area
    // without one.
    services.cleanupPolicy = [this](bool) { return policy; };
    services.activity = [](CacheProvider, const std::vector<std::string>&)
        -> std::expected<void, CacheCleanupError> { return {}; };
    services.prepareBatch = [this](const std::vector<StorageAreaRow>& selectable, StorageAreaKind,
                                   const CacheCleanupPolicy& given) {
      {
        // The lock covers only the recording and is released before the wait below, so holding the
        // worker does not keep the mutex held.
        std::lock_guard lock(mutex);
        preparedRows = selectable;
        preparedHome = given.home;
      }
      // Set after the rows have been recorded and before the wait, so a test that sees it knows
      // that the worker is inside the preparation.
      entered = true;
      while (holding) std::this_thread::sleep_for(1ms);
      CacheCleanupBatchPlan review;
      // Every row gets the same two items, "http" and "wheels", which is where the counts in the
      // comparisons below come from.
      for (const auto& row : selectable) review.plans.push_back(planOf(row, {"http", "wheels"}));
      return review;
    };
    services.scanMaven = [this](const std::string& home, int markers, int entries, double seconds) {
      {
        std::lock_guard lock(mutex);
        scans.push_back({home, markers, entries, seconds});
      }
      MavenMarkerInventory inventory;
      // One marker and one omission: the marker gives the model something to prepare, and the
      // omission makes the inventory count as incomplete.
      inventory.markers.push_back({"/m/x.jar.lastUpdated", {}});
      inventory.omissions = 1;
      return inventory;
    };
    services.prepareMaven = [this](const std::vector<MavenCacheMarker>& markers,
                                   const CacheCleanupPolicy&) {
      ++mavenPreparations;
      MavenMarkerPreparation prepared;
      for (const auto& marker : markers) prepared.plans.push_back(markerAt(marker.url));
      // A fixed number, independent of the markers given, so a test can tell that it came through
      // this step: without the step it stays 0.
      prepared.unverified = 2;
      return prepared;
    };
    return services;
  }

  std::vector<StorageAreaRow> rows;
  std::optional<CacheCleanupPolicy> policy = userPolicy();
  std::atomic<int> reads{0};
  std::atomic<int> mavenPreparations{0};
  // While this is true the worker stays in prepareBatch. It has to become false again before
  // anyone waits for the worker to end.
  std::atomic<bool> holding{false};
  std::atomic<bool> entered{false};
  // Guards the three fields below, which the worker writes. The tests read them once the model is
  // idle.
  std::mutex mutex;
  std::vector<StorageAreaRow> preparedRows;
  std::string preparedHome;
  std::vector<Scan> scans;
};

// Waits for both the read and any system answer the model is waiting for, and keeps the event loop
// running meanwhile, so results from the worker can arrive. It gives false at the deadline instead
// of hanging, so callers assert it.
bool waitForIdle(const StorageAreaModel& model) {
  return QTest::qWaitFor([&] { return !model.busy() && !model.waitingForSystem(); },
                         quarvel::testing::hangMilliseconds);
}

class StorageAreaCleanupTest : public ::testing::Test {
 protected:
  // The worker is released first and waited for second; the other way round, a test that ended
  // early while holding would never finish. The wait itself is needed because the steps still
  // point into `fake`.
  ~StorageAreaCleanupTest() override {
    fake.holding = false;
    QThreadPool::globalInstance()->waitForDone();
  }

  std::unique_ptr<StorageAreaModel> makeModel(StorageAreaKind kind) {
    return std::make_unique<StorageAreaModel>(kind, 10s, nullptr, std::nullopt, std::nullopt,
                                              fake.services());
  }

  FakeCleanup fake;
};

TEST_F(StorageAreaCleanupTest, EachKindPreparesItsReviewAndOnlyJavaItsMarkers) {
  for (const auto kind : {StorageAreaKind::temporary, StorageAreaKind::browsers,
                          StorageAreaKind::python, StorageAreaKind::java, StorageAreaKind::trash}) {
    // A new fake for each kind, so the scans and rows recorded for one kind do not count for the
    // next. It is declared before the model and so outlives it.
    FakeCleanup local;
    const std::string cleanable = cleanableRow(kind);
    // The second row lies outside what the policy allows. Only the first may reach the
    // preparation, which the size check below confirms.
    local.rows = {rowAt(cleanable), rowAt(userHome + "/Documents")};
    StorageAreaModel model(kind, 10s, nullptr, std::nullopt, std::nullopt, local.services());
    model.scan(std::nullopt, false);
    ASSERT_TRUE(waitForIdle(model));

    const bool java = kind == StorageAreaKind::java;
    // The trash has nothing to move to the Trash, so it must not reach the preparation step at
    // all, not merely end with an empty review.
    if (kind == StorageAreaKind::trash) {
      EXPECT_FALSE(model.cleanupReview());
      EXPECT_TRUE(local.preparedRows.empty());
    } else {
      ASSERT_TRUE(model.cleanupReview()) << toString(kind);
      ASSERT_EQ(local.preparedRows.size(), 1u) << toString(kind);
      EXPECT_EQ(local.preparedRows[0].path, cleanable);
      EXPECT_EQ(local.preparedHome, userHome);
    }
    // The marker values are checked for the other kinds as well: there they must be absent, zero
    // and false, since no marker scan may have run.
    EXPECT_EQ(model.preparedMaven().size(), java ? 1u : 0u) << toString(kind);
    EXPECT_EQ(model.mavenUnverified(), java ? 2 : 0);
    EXPECT_EQ(model.mavenIncomplete(), java);
    ASSERT_EQ(local.scans.size(), java ? 1u : 0u);
    if (java) {
      EXPECT_EQ(local.scans[0].home, userHome);
      // These limits come from the model and not from the fake: at most 2000 markers, 100000
      // entries and 5 seconds for a scan.
      EXPECT_EQ(local.scans[0].markers, 2000);
      EXPECT_EQ(local.scans[0].entries, 100000);
      EXPECT_EQ(local.scans[0].seconds, 5.0);
    }
  }
}

TEST_F(StorageAreaCleanupTest, AJavaReadPublishesEverythingAtOnceWithTheRefreshOfTheNewReview) {
  const std::string gradle = cleanableRow(StorageAreaKind::java);
  fake.rows = {rowAt(gradle)};
  auto model = makeModel(StorageAreaKind::java);
  // Two paths from an earlier move: one that the fake will find again and one that it will not.
  model->lastConfirmedPaths = {gradle + "/wheels", "/elsewhere"};

  // What an observer sees at the first announcement after the read.
  struct Seen {
    bool review = false;
    std::size_t markers = 0;
    int unverified = 0;
    bool incomplete = false;
    std::optional<CleanupRefreshSummary> refresh;
  };
  std::optional<Seen> seen;
  model->scan(std::nullopt, false);
  // Connected after the scan has begun, and the handler skips announcements made while the model
  // is busy. What it keeps is the first one after the end, so a model that published its parts one
  // after another would be caught with some of them missing.
  QObject::connect(model.get(), &StorageAreaModel::changed, [&] {
    if (seen || model->busy()) return;
    seen = Seen{model->cleanupReview().has_value(), model->preparedMaven().size(),
                model->mavenUnverified(), model->mavenIncomplete(), model->cleanupRefresh()};
  });
  ASSERT_TRUE(waitForIdle(*model));
  ASSERT_TRUE(seen);
  EXPECT_TRUE(seen->review);
  EXPECT_EQ(seen->markers, 1u);
  EXPECT_EQ(seen->unverified, 2);
  EXPECT_TRUE(seen->incomplete);
  // Current: gradle/http, gradle/wheels and the marker; wheels came back.
  EXPECT_EQ(seen->refresh, (CleanupRefreshSummary{2, 1}));

  // A move's hand-back drops the comparison; the next read makes a new one.
  model->setConfirmedPaths({"/m/x.jar.lastUpdated"});
  EXPECT_FALSE(model->cleanupRefresh());
  model->scan(model->lastOptions(), model->isDemo());
  // Starting a read drops the old review and markers at once, not when the new ones arrive, so
  // nothing can be chosen from an outdated list in between.
  EXPECT_FALSE(model->cleanupReview());
  EXPECT_TRUE(model->preparedMaven().empty());
  ASSERT_TRUE(waitForIdle(*model));
  // The same numbers for another reason: the marker is now the confirmed path that came back, and
  // http and wheels are the two others.
  EXPECT_EQ(model->cleanupRefresh(), (CleanupRefreshSummary{2, 1}));

  // A source change forgets the review, the markers and the confirmed paths.
  model->selectSource(false);
  EXPECT_FALSE(model->cleanupReview());
  EXPECT_TRUE(model->preparedMaven().empty());
  EXPECT_TRUE(model->lastConfirmedPaths.empty());
  EXPECT_FALSE(model->cleanupRefresh());
}

TEST_F(StorageAreaCleanupTest, AReadCancelledDuringItsPreparationPublishesNoReviewNorMarkers) {
  fake.rows = {rowAt(cleanableRow(StorageAreaKind::java))};
  // Set before the scan starts, so the worker cannot run through the preparation before the test
  // has cancelled.
  fake.holding = true;
  auto model = makeModel(StorageAreaKind::java);
  model->lastConfirmedPaths = {"/gone"};
  model->scan(std::nullopt, false);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return fake.entered.load(); }, quarvel::testing::hangMilliseconds));
  // The order matters: the cancellation must be in place before the worker is let go, or the
  // preparation could end as a normal one.
  model->cancel();
  fake.holding = false;
  ASSERT_TRUE(waitForIdle(*model));

  // The read itself had finished, so its report is still published. Only what depends on the
  // preparation is withheld.
  EXPECT_TRUE(model->report());
  EXPECT_FALSE(model->cleanupReview());
  EXPECT_TRUE(model->preparedMaven().empty());
  // The preparation of the rows comes before the marker scan, so a cancellation during the first
  // means that the second never starts.
  EXPECT_TRUE(fake.scans.empty());
  EXPECT_EQ(model->interruption(), StorageAreaModel::ScanInterruption::cancelled);
  // The comparison exists but is zero on both sides: with no review and no markers there is no
  // current path to count, and the confirmed "/gone" adds nothing.
  EXPECT_EQ(model->cleanupRefresh(), (CleanupRefreshSummary{0, 0}));
}

TEST_F(StorageAreaCleanupTest, WithoutAPolicyTheMarkersAreScannedButNothingIsPrepared) {
  fake.rows = {rowAt(cleanableRow(StorageAreaKind::java))};
  fake.policy = std::nullopt;
  auto model = makeModel(StorageAreaKind::java);
  model->scan(std::nullopt, false);
  ASSERT_TRUE(waitForIdle(*model));
  EXPECT_FALSE(model->currentPolicy());
  EXPECT_FALSE(model->cleanupReview());
  EXPECT_TRUE(model->preparedMaven().empty());
  EXPECT_EQ(fake.mavenPreparations, 0);
  // Looking for markers needs no policy, but preparing them does. The scan runs once and its
  // omission still marks the result as incomplete, while the unverified count stays 0 because the
  // step that sets it was not called.
  EXPECT_EQ(fake.scans.size(), 1u);
  EXPECT_TRUE(model->mavenIncomplete());
  EXPECT_EQ(model->mavenUnverified(), 0);
}

// A home of the test's own whose pip cache the run moves to its Trash.
struct MoveFixture {
  // Two files in two folders directly under the pip cache. The review takes the folders as its
  // items, so one row gives two items to move.
  MoveFixture() {
    home.file(home.pip() + "/http/a", "one");
    home.file(home.pip() + "/wheels/pkg.whl", "two");
  }

  // The steps refer to this fixture, so it is declared before the model or the features in each
  // test and goes after them.
  StorageAreaModel::Services services() {
    StorageAreaModel::Services services;
    services.scanner = [this](StorageAreaKind kind, const StorageAreaOptions&,
                              const DiagnosticCancellation&) {
      ++reads;
      StorageAreaReport report;
      report.kind = kind;
      report.rows = {home.row(home.pip())};
      return report;
    };
    services.userOptions = [this] { return StorageAreaOptions(home.home(), home.home()); };
    services.sandboxOptions = [] { return std::nullopt; };
    services.cleanupPolicy = [this](bool) { return home.policy; };
    // The check holds the move while the test says so.
    services.activity =
        [this](CacheProvider,
               const std::vector<std::string>&) -> std::expected<void, CacheCleanupError> {
      while (holdMove) std::this_thread::sleep_for(1ms);
      // An empty result means that no program is using the cache, so the move goes on as soon as
      // the hold ends.
      return {};
    };
    // The mover is the real one but aims at the Trash of the temporary home, so the files really
    // move and the user's own Trash is not touched.
    services.trash =
        ReviewedCacheSelection::Mover::trash(std::make_shared<const TrashMover>(home.trash()));
    return services;
  }

  testing::CacheHome home;
  std::atomic<int> reads{0};
  std::atomic<bool> holdMove{false};
};

TEST(CacheCleanupRun, MovesTheSelectionHandsBackAndReadsAgain) {
  MoveFixture fixture;
  StorageAreaModel model(StorageAreaKind::python, 10s, nullptr, std::nullopt, std::nullopt,
                         fixture.services());
  CacheCleanupRun run(model);
  EXPECT_FALSE(run.execute({fixture.home.pip()}, true));  // no review yet
  model.scan(std::nullopt, false);
  ASSERT_TRUE(waitForIdle(model));
  ASSERT_TRUE(model.cleanupReview());
  ASSERT_EQ(model.cleanupReview()->plans.size(), 1u);

  EXPECT_FALSE(run.execute({"unknown"}, true));  // nothing of the review chosen
  EXPECT_FALSE(run.moving());

  // Held so that the checks on the running move cannot race with its end.
  fixture.holdMove = true;
  QSignalSpy finished(&run, &CacheCleanupRun::finished);
  ASSERT_TRUE(run.execute({fixture.home.pip()}, false));
  EXPECT_TRUE(run.moving());
  // stop() gives a value only while a move is running, and it is empty again afterwards. The next
  // test uses the same value to tell one move from another.
  ASSERT_TRUE(run.stop());
  // The second argument of execute, false here, chooses Spanish for the progress text.
  EXPECT_EQ(run.moveProgress(), QStringLiteral("Preparando envío a Papelera…"));
  EXPECT_FALSE(run.execute({fixture.home.pip()}, false));  // one move at a time
  fixture.holdMove = false;

  ASSERT_TRUE(finished.wait(5000));
  EXPECT_FALSE(run.moving());
  EXPECT_FALSE(run.stop());
  ASSERT_EQ(run.outcomes().size(), 1u);
  // One plan gives one outcome, and that outcome counts both items, http and wheels. The progress
  // text counts plans instead, hence "1 de 1" below.
  EXPECT_EQ(run.outcomes()[0].moved(), 2);
  // The end of the move hands the moved paths to the model. They are the items and not the row,
  // which is what the next comparison works with.
  EXPECT_EQ(model.lastConfirmedPaths,
            (Paths{fixture.home.pip() + "/http", fixture.home.pip() + "/wheels"}));
  EXPECT_EQ(run.moveProgress(), QStringLiteral("Enviando a Papelera: 1 de 1"));
  // The same source is read again, and compared with what was moved.
  EXPECT_TRUE(model.busy());
  ASSERT_TRUE(waitForIdle(model));
  // One read was started by the test and the other by the end of the move.
  EXPECT_EQ(fixture.reads, 2);
  // Nothing is left in the cache, so there is no new path and none that came back.
  EXPECT_EQ(model.cleanupRefresh(), (CleanupRefreshSummary{0, 0}));
  EXPECT_FALSE(testing::pathExists(fixture.home.pip() + "/wheels"));
}

TEST(CacheCleanupRun, OnlyTheRunningMovesOwnReportsChangeTheText) {
  MoveFixture fixture;
  StorageAreaModel model(StorageAreaKind::python, 10s, nullptr, std::nullopt, std::nullopt,
                         fixture.services());
  CacheCleanupRun run(model);
  model.scan(std::nullopt, false);
  ASSERT_TRUE(waitForIdle(model));

  fixture.holdMove = true;
  ASSERT_TRUE(run.execute({fixture.home.pip()}, true));
  // Kept beyond the end of the move so that the test can later send reports in its name.
  const auto first = run.stop();
  fixture.holdMove = false;
  QSignalSpy finished(&run, &CacheCleanupRun::finished);
  ASSERT_TRUE(finished.wait(5000));
  const QString afterFirst = run.moveProgress();

  // After the end, a late report of the first move changes nothing.
  run.report(first, 7, 9, true);
  // The made-up report of 7 of 9 would be easy to see in the text, so an unchanged text shows that
  // it was dropped.
  EXPECT_EQ(run.moveProgress(), afterFirst);

  ASSERT_TRUE(waitForIdle(model));
  // The first move emptied the cache. A new file gives the next review something to offer; without
  // it the second execute would find no plan.
  fixture.home.file(fixture.home.pip() + "/http/b", "again");
  model.scan(std::nullopt, false);
  ASSERT_TRUE(waitForIdle(model));
  fixture.holdMove = true;
  ASSERT_TRUE(run.execute({fixture.home.pip()}, true));
  run.report(first, 7, 9, true);
  // A move is running now, so it is not enough to check that there is one: the report must be
  // recognised as belonging to an earlier move.
  EXPECT_EQ(run.moveProgress(), QStringLiteral("Preparing to move to Trash…"));
  run.report(run.stop(), 1, 2, true);
  // The same call with the stop value of the running move is accepted, which shows that the
  // earlier reports were refused for whose they were.
  EXPECT_EQ(run.moveProgress(), QStringLiteral("Moving to Trash: 1 of 2"));
  fixture.holdMove = false;
  ASSERT_TRUE(finished.wait(5000));
  // The end of the move starts another read. It is waited for here because its steps use the
  // fixture, which is about to be destroyed.
  QThreadPool::globalInstance()->waitForDone();
}

TEST(CacheCleanupRun, TheWindowKeepsTheRunAcrossPageVisitsAndStartsNoReadDuringAMove) {
  MoveFixture fixture;
  DashboardFeatures features(fixture.services());
  features.rescanStorageArea(CleaningCategory::temporary);
  // The reference is kept through the whole test, which relies on the features keeping this one
  // run for the category.
  CacheCleanupRun& run = features.cleanupRun(CleaningCategory::temporary);
  ASSERT_TRUE(run.model() != nullptr);
  ASSERT_TRUE(waitForIdle(*run.model()));
  EXPECT_NE(&features.cleanupRun(CleaningCategory::browsers), &run);

  fixture.holdMove = true;
  // Building a page and deleting it at once stands for a visit. It is done before the move and
  // again during it, because neither may replace or end the run.
  delete features.makeStorageAreaPage(CleaningCategory::temporary, true, nullptr);
  ASSERT_TRUE(run.execute({fixture.home.pip()}, true));
  delete features.makeStorageAreaPage(CleaningCategory::temporary, true, nullptr);
  EXPECT_EQ(&features.cleanupRun(CleaningCategory::temporary), &run);
  EXPECT_TRUE(features.cleanupRun(CleaningCategory::temporary).moving());

  features.rescanStorageArea(CleaningCategory::temporary);
  // The request made during the move is dropped: the model does not become busy and the count of
  // reads stays at 1.
  EXPECT_FALSE(run.model()->busy());
  EXPECT_EQ(fixture.reads, 1);

  QSignalSpy finished(&run, &CacheCleanupRun::finished);
  fixture.holdMove = false;
  ASSERT_TRUE(finished.wait(5000));
  EXPECT_EQ(features.cleanupRun(CleaningCategory::temporary).outcomes().size(), 1u);
  ASSERT_TRUE(waitForIdle(*run.model()));
  // The second read is the one that follows the move. A count of 3 would mean that the refused
  // request had been kept and carried out later.
  EXPECT_EQ(fixture.reads, 2);
}

TEST(CacheCleanupRun, SizeIsTheFileStyleCountOfItemsAndMarkers) {
  const Localizer english(AppLanguage::english, {}, "US");
  CacheCleanupPlan plan = planOf(rowAt("/p"), {"a", "b"});
  // The two items and the marker add up to 1,000,000 + 500,000 + 20,000 = 1,520,000 bytes.
  plan.items[0].logicalBytes = 1'000'000;
  plan.items[1].logicalBytes = 500'000;
  MavenMarkerPlan marker = markerAt("/m/x.jar.lastUpdated");
  marker.item.logicalBytes = 20'000;
  EXPECT_EQ(CacheCleanupRun::size({}, {}, english), "0 B");
  // The first check ties the sum to the localizer's own format and the second fixes the visible
  // text, which shows decimal units: 1,520,000 bytes is 1.5 MB.
  EXPECT_EQ(CacheCleanupRun::size({plan}, {marker}, english), english.fileBytes(1'520'000));
  EXPECT_EQ(CacheCleanupRun::size({plan}, {marker}, english), "1.5 MB");
}

}  // namespace
}  // namespace quarvel

namespace quarvel {
namespace {

// The pip cache holds nothing but the staging folder of a move killed after
// its item went in: no row is read, yet the review names the folder and
// blocks the area.
TEST(PipRecoveryFolder, APipCacheHoldingOnlyARecoveryFolderIsStillReported) {
  testing::CacheHome home;
  // The folder is made inside the pip cache itself, where a move sets items aside, and it holds a
  // record and one item that had already gone in.
  const std::string staging =
      home.make(home.pip() + "/.Quarvel-Trash-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
  home.file(staging + "/RECUPERACION.json", "{}");
  home.file(staging + "/http/a", "one");
  StorageAreaModel::Services services;
  // The home is captured by reference and is declared first, so it outlives both models. Unlike
  // the fixtures above, these services set no scanner, so no made-up row comes in.
  services.userOptions = [&home] { return StorageAreaOptions(home.home(), home.home()); };
  services.sandboxOptions = [] { return std::nullopt; };
  services.cleanupPolicy = [&home](bool) { return home.policy; };
  // Both areas include the pip cache, so each of them has to report the folder.
  for (const StorageAreaKind kind : {StorageAreaKind::python, StorageAreaKind::temporary}) {
    StorageAreaModel model(kind, 10s, nullptr, std::nullopt, std::nullopt, services);
    model.scan(std::nullopt, false);
    ASSERT_TRUE(waitForIdle(model));
    ASSERT_TRUE(model.cleanupReview());
    // The review exists although it has no plan: the folder is listed apart from what can be
    // moved, and the item inside it is not offered for cleaning. Code that tests only whether a
    // review is present must not assume that there is something to move.
    EXPECT_EQ(model.cleanupReview()->stranded.recoveryFolders, std::vector<std::string>{staging});
    EXPECT_TRUE(model.cleanupReview()->plans.empty());
  }
}

}  // namespace
}  // namespace quarvel
