/*
 * Narrows a prepared cleanup review to the rows a user chose, runs it and checks what was moved,
 * reported and confirmed. Filtering, path confirmation, refresh counts and byte totals are tested
 * on plans that exist only in memory. The other tests fill a temporary home with caches and Maven
 * markers, prepare a review from measured rows and execute it with a mover for the Trash of that
 * home. The results of a run are then handed back to the selection, which names the paths that
 * really moved. Through the services a test replaces the activity check and the clock, which lets
 * it stop a run midway or set the pace of the reports.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CacheCleanupFixtures.h"
#include "MavenFixtures.h"
#include "QuarvelCacheCleanup/CacheCleanupBatch.h"
#include "QuarvelCacheCleanup/CleanupRefreshSummary.h"
#include "QuarvelCacheCleanup/ReviewedCacheSelection.h"
#include "Support/TrashListing.h"

// What the user kept of a review, moved with the real Trash mover in homes
// of the tests' own, its progress and the paths it confirms.

namespace quarvel {
namespace {

using namespace std::chrono_literals;
using testing::idle;
using testing::MavenHome;
using PathSet = std::set<std::string>;
using Report = std::pair<int, int>;

// A plan held only in memory: its root does not exist, so a move attempts
// it and moves nothing.
CacheCleanupPlan memoryPlan(const std::string& id, const std::vector<std::string>& items = {"a"}) {
  // The id serves as row path and root as well, so the original path of an item is the id, a slash
  // and its name: /h/pip with the item http gives /h/pip/http.
  CacheCleanupPlan plan;
  plan.row.id = plan.row.path = id;
  // An id without a slash is kept whole, because the search then returns npos and adding one wraps
  // to zero.
  plan.row.name = id.substr(id.rfind('/') + 1);
  plan.root = id;
  plan.policy.isDemo = true;
  for (const auto& name : items) {
    TrashReviewItem item;
    item.name = name;
    // The test of the byte totals counts on 10 for each item here and on 3 for each marker below.
    item.logicalBytes = 10;
    plan.items.push_back(item);
  }
  return plan;
}

MavenMarkerPlan memoryMarker(const std::string& url) {
  MavenMarkerPlan plan;
  plan.marker.url = url;
  plan.item.name = url.substr(url.rfind('/') + 1);
  plan.item.logicalBytes = 3;
  return plan;
}

CacheCleanupBatchPlan reviewOf(std::vector<CacheCleanupPlan> plans) {
  CacheCleanupBatchPlan review;
  review.id = Uuid::unique();
  review.plans = std::move(plans);
  // The blocked entry is there so that a test can see the selection leave it out.
  review.blocked.push_back({StorageAreaRow{}, CacheCleanupError::protected_});
  return review;
}

std::vector<std::string> rowIDs(const CacheCleanupBatchPlan& batch) {
  std::vector<std::string> ids;
  for (const auto& plan : batch.plans) ids.push_back(plan.row.id);
  return ids;
}

// The row a complete measurement of the folder would give.
StorageAreaRow measured(const std::string& path) {
  StorageAreaRow row;
  row.id = row.path = path;
  row.name = path.substr(path.rfind('/') + 1);
  // The row has to look like the result of a finished measurement, with the identity of the folder
  // written as device and inode joined by a colon. If the folder cannot be read, the identity
  // stays unset.
  row.state = StorageReadState::complete;
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0) {
    const auto identity = FileIdentity::of(status);
    row.observedIdentity = std::to_string(identity.device) + ":" + std::to_string(identity.inode);
  }
  return row;
}

// What trash-list shows for a home's Trash.
std::string trashList(const std::string& home) { return testing::trashList(home).first; }

// A home with a Maven repository and caches of its own.
struct CleanupHome : MavenHome {
  // Creates the folder and its parents one level at a time as private folders, adds the item with
  // one small file inside and returns the path of the item. The folder has to lie below the home,
  // since the home is cut off by its length alone: with a home of /t, /t/.cache/pip becomes
  // .cache/pip.
  std::string cache(const std::string& folder, const std::string& item) const {
    const std::string relative = folder.substr(home().size() + 1);
    for (std::size_t slash = relative.find('/'); slash != std::string::npos;
         slash = relative.find('/', slash + 1)) {
      // The parameter hides the member of the same name, so the temporary folder has to be reached
      // through this.
      this->folder.folder(relative.substr(0, slash), 0700);
    }
    this->folder.folder(relative, 0700);
    this->folder.folder(relative + "/" + item, 0700);
    this->folder.file(relative + "/" + item + "/data", "cache", 0600);
    return folder + "/" + item;
  }
  std::string chrome(int profile) const {
    return policy.chromeFolders.front() + "/Profile " + std::to_string(profile) + "/Cache";
  }
  CacheCleanupBatchPlan review(const std::vector<std::string>& rows, StorageAreaKind kind) const {
    std::vector<StorageAreaRow> measuredRows;
    for (const auto& path : rows) measuredRows.push_back(measured(path));
    return CacheCleanupBatch::prepare(measuredRows, kind, policy, idle);
  }
  // Bound to the Trash inside the temporary home, so a run does not fill the Trash of the user who
  // starts the tests.
  ReviewedCacheSelection::Mover mover() const {
    return ReviewedCacheSelection::Mover::trash(std::make_shared<const TrashMover>(trash()));
  }
};

TEST(ReviewedCacheSelection, KeepsTheSelectedPlansInReviewOrderAndTheMarkersAsOneUnit) {
  const auto review = reviewOf({memoryPlan("/c/a"), memoryPlan("/c/b"), memoryPlan("/c/c")});
  const std::vector<MavenMarkerPlan> markers{memoryMarker("/m/x.jar.lastUpdated"),
                                             memoryMarker("/m/y.pom.lastUpdated")};
  struct Case {
    PathSet selected;
    std::vector<std::string> plans;
    std::size_t markers;
  };
  // The choice is a set and carries no order, so the order has to come from the review. Unknown
  // ids are ignored. The markers are taken together or not at all, and only by the exact id:
  // neither other capitals nor the file name of a marker selects them.
  const std::vector<Case> cases{
      {{}, {}, 0},
      {{"/c/c", "/c/a"}, {"/c/a", "/c/c"}, 0},
      {{"/c/b", "unknown"}, {"/c/b"}, 0},
      {{"maven-markers"}, {}, 2},
      {{"/c/b", "maven-markers"}, {"/c/b"}, 2},
      {{"Maven-Markers", "x.jar.lastUpdated"}, {}, 0},
  };
  for (const auto& [selected, plans, markerCount] : cases) {
    const ReviewedCacheSelection selection(review, markers, selected);
    EXPECT_EQ(rowIDs(selection.batch), plans);
    EXPECT_EQ(selection.markers.size(), markerCount);
    // The narrowed batch is a new one with an id of its own, and it does not carry over the
    // blocked rows.
    EXPECT_NE(selection.batch.id, review.id);
    EXPECT_TRUE(selection.batch.blocked.empty());
  }
}

TEST(ReviewedCacheSelection, ConfirmsOnlyItsOwnPathsWhoseItemMoved) {
  const auto review = reviewOf({memoryPlan("/h/pip", {"http", "wheels"})});
  const std::vector<MavenMarkerPlan> markers{memoryMarker("/m/x.jar.lastUpdated")};
  const ReviewedCacheSelection selection(review, markers, {"/h/pip", "maven-markers"});
  EXPECT_EQ(selection.originalPaths(),
            (PathSet{"/h/pip/http", "/h/pip/wheels", "/m/x.jar.lastUpdated"}));

  // Each result tests one reason to leave a path out: http failed although wheels of the same plan
  // moved, the other wheels moved but is not part of this selection, and the marker did not move.
  // Matching by item name alone would confirm too much.
  const std::vector<CacheCleanupBatchResult> results{
      {"/h/pip",
       "pip",
       {"/h/pip/http", "/h/pip/wheels"},
       {{"http", false, std::nullopt, CacheCleanupError::changed},
        {"wheels", true, std::nullopt, std::nullopt}},
       true},
      // Another selection's path with a moved item of the same name.
      {"/other", "other", {"/other/wheels"}, {{"wheels", true, std::nullopt, std::nullopt}}, true},
      {"/m/x.jar.lastUpdated",
       "x.jar.lastUpdated",
       {"/m/x.jar.lastUpdated"},
       {{"x.jar.lastUpdated", false, std::nullopt, std::nullopt}},
       false},
  };
  EXPECT_EQ(selection.confirmedPaths(results), (PathSet{"/h/pip/wheels"}));
}

TEST(ReviewedCacheSelection, RefreshComparisonCountsTheCurrentPaths) {
  struct Case {
    PathSet moved;
    PathSet current;
    std::optional<CleanupRefreshSummary> summary;
  };
  // The first number counts current paths that were not among the moved ones, the second those
  // that were moved and are there again. With a and b moved and b, c and d present, c and d give 2
  // and b gives 1. If nothing was moved there is no summary, which differs from a summary of two
  // zeros.
  const std::vector<Case> cases{
      {{}, {"a", "b"}, std::nullopt},
      {{}, {}, std::nullopt},
      {{"a", "b"}, {"b", "c", "d"}, CleanupRefreshSummary{2, 1}},
      {{"a"}, {}, CleanupRefreshSummary{0, 0}},
      {{"a", "b"}, {"a", "b"}, CleanupRefreshSummary{0, 2}},
  };
  for (const auto& [moved, current, summary] : cases) {
    EXPECT_EQ(CleanupRefreshSummary::compare(moved, current), summary);
  }
}

TEST(ReviewedCacheSelection, ProgressPassesTheFirstAndLastReportAndThenOnePerInterval) {
  struct Case {
    int plans;
    std::chrono::milliseconds step;  // the clock's advance at every reading
    std::vector<Report> reports;
  };
  // With steps of 60 ms the second report comes too soon after the first and is dropped, while the
  // third comes 120 ms after it and passes. Steps of 100 ms let each report through. The last one
  // passes even if no time has gone by, so the progress always ends at its total.
  const std::vector<Case> cases{
      {3, 0ms, {{1, 3}, {3, 3}}},
      {3, 60ms, {{1, 3}, {3, 3}}},
      {5, 60ms, {{1, 5}, {3, 5}, {5, 5}}},
      {3, 100ms, {{1, 3}, {2, 3}, {3, 3}}},
      {1, 0ms, {{1, 1}}},
  };
  for (const auto& [count, step, expected] : cases) {
    std::vector<CacheCleanupPlan> plans;
    for (int index = 0; index < count; ++index) {
      plans.push_back(memoryPlan("/nowhere/" + std::to_string(index)));
    }
    const auto review = reviewOf(plans);
    PathSet selected;
    for (const auto& plan : plans) selected.insert(plan.row.id);
    const ReviewedCacheSelection selection(review, {}, selected);

    auto now = std::chrono::steady_clock::time_point{};
    ReviewedCacheSelection::Services services;
    services.activity = idle;
    // Time moves only when the clock is read, so the expected reports depend on how often a run
    // reads it and not on the speed of the machine.
    services.clock = [&] { return now += step; };
    std::vector<Report> reports;
    DiagnosticCancellation cancellation;
    const CleanupHome home;
    const auto results = selection.execute(
        home.policy, cancellation, 16, true, home.mover(),
        [&](int done, int total) { reports.emplace_back(done, total); }, services);
    EXPECT_EQ(reports, expected) << count << " plans, " << step.count() << " ms";
    // Reports may be dropped but plans may not: each plan still has its result and was attempted,
    // although its root does not exist.
    ASSERT_EQ(results.size(), static_cast<std::size_t>(count));
    for (const auto& result : results) EXPECT_TRUE(result.attempted);
  }
}

TEST(ReviewedCacheSelection, MovesThePlansThenTheMarkersToTheTrash) {
  const CleanupHome home;
  const std::string http = home.cache(home.policy.pipCache, "http");
  const std::string wheels = home.cache(home.policy.pipCache, "wheels");
  const std::string marker = home.file("org/x/1.0/x-1.0.jar.lastUpdated", "#failed");
  const auto review = home.review({home.policy.pipCache}, StorageAreaKind::python);
  // Both folders belong to the same pip cache, so they form one plan with two items.
  ASSERT_EQ(review.plans.size(), 1u);
  const auto markers = home.plans();
  ASSERT_EQ(markers.size(), 1u);
  ReviewedCacheSelection::Services services;
  services.activity = idle;

  // Without "maven-markers" the markers stay, even though they were prepared.
  {
    // An empty selection gives no results and no report, not even one of zero out of zero.
    const ReviewedCacheSelection selection(review, markers, {"unknown"});
    DiagnosticCancellation cancellation;
    std::vector<Report> reports;
    EXPECT_TRUE(selection
                    .execute(
                        home.policy, cancellation, 16, true, home.mover(),
                        [&](int done, int total) { reports.emplace_back(done, total); }, services)
                    .empty());
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(testing::exists(marker));
  }

  const ReviewedCacheSelection selection(review, markers, {home.policy.pipCache, "maven-markers"});
  DiagnosticCancellation cancellation;
  std::vector<Report> reports;
  const auto results = selection.execute(
      home.policy, cancellation, 16, true, home.mover(),
      [&](int done, int total) { reports.emplace_back(done, total); }, services);

  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].id, home.policy.pipCache);
  EXPECT_EQ(results[0].moved(), 2);
  EXPECT_EQ(results[1].originalPaths, std::vector<std::string>{marker});
  EXPECT_EQ(results[1].moved(), 1);
  // Progress counts plans and markers and not the items in them, so the pip plan with its two
  // folders is a single step. With two steps each report is the first or the last, and the outcome
  // does not depend on the clock.
  EXPECT_EQ(reports, (std::vector<Report>{{1, 2}, {2, 2}}));
  EXPECT_EQ(selection.confirmedPaths(results), (PathSet{http, wheels, marker}));
  EXPECT_FALSE(testing::exists(http));
  EXPECT_FALSE(testing::exists(marker));

  // Each one is in the Trash at the place it came from.
  const std::string listed = trashList(home.home());
  // The space before and the line break after make the whole path match, so a longer path that
  // contains this one does not count.
  for (const auto& path : {http, wheels, marker}) {
    EXPECT_NE(listed.find(" " + path + "\n"), std::string::npos) << path << "\n" << listed;
  }
}

TEST(ReviewedCacheSelection, AStopDuringTheSecondOfFivePlansLetsItFinishAndStartsNoOther) {
  const CleanupHome home;
  std::vector<std::string> rows;
  std::vector<std::string> items;
  for (int profile = 1; profile <= 5; ++profile) {
    rows.push_back(home.chrome(profile));
    items.push_back(home.cache(home.chrome(profile), "Cache_Data"));
  }
  const std::string marker = home.file("org/x/1.0/x-1.0.pom.lastUpdated", "#failed");
  const auto review = home.review(rows, StorageAreaKind::browsers);
  ASSERT_EQ(review.plans.size(), 5u);
  PathSet selected(rows.begin(), rows.end());
  selected.insert("maven-markers");
  const ReviewedCacheSelection selection(review, home.plans(), selected);

  // The stop comes while the second plan checks its cache.
  DiagnosticCancellation cancellation;
  ReviewedCacheSelection::Services services;
  // Cancels from inside the check of the second plan and still answers that the cache is idle. The
  // plan has already begun, so it has to be finished, while the three after it may not start.
  services.activity =
      [&](CacheProvider,
          const std::vector<std::string>& paths) -> std::expected<void, CacheCleanupError> {
    if (paths.front() == rows[1]) cancellation.cancel();
    return {};
  };
  std::vector<Report> reports;
  const auto results = selection.execute(
      home.policy, cancellation, 16, true, home.mover(),
      [&](int done, int total) { reports.emplace_back(done, total); }, services);

  // Five plans and one marker: whatever was not started still gets a result, marked as not
  // attempted.
  ASSERT_EQ(results.size(), 6u);
  for (int index = 0; index < 5; ++index) {
    const bool started = index < 2;
    EXPECT_EQ(results[index].attempted, started) << index;
    EXPECT_EQ(results[index].moved(), started ? 1 : 0) << index;
    EXPECT_EQ(testing::exists(items[index]), !started) << index;
    ASSERT_EQ(results[index].outcomes.size(), 1u);
    // A stop is not a failure of the cache, so the plans that never started carry no error either.
    EXPECT_FALSE(results[index].outcomes[0].cacheFailure);
  }
  // The marker batch was handed the stopped token and left the marker alone.
  EXPECT_EQ(results[5].originalPaths, std::vector<std::string>{marker});
  EXPECT_FALSE(results[5].attempted);
  EXPECT_TRUE(testing::exists(marker));
  ASSERT_FALSE(reports.empty());
  // Which reports pass depends on the time between them, so only the total is checked. It stays at
  // six, the markers included, even though the run was stopped.
  for (const auto& [done, total] : reports) EXPECT_EQ(total, 6);
}

TEST(ReviewedCacheSelection, MarkersAloneReportTheirOwnCountAsTotal) {
  const CleanupHome home;
  for (int index = 0; index < 3; ++index) {
    home.file("org/x/1." + std::to_string(index) + "/x.jar.lastUpdated", "#failed");
  }
  home.cache(home.policy.pipCache, "http");
  const auto review = home.review({home.policy.pipCache}, StorageAreaKind::python);
  const ReviewedCacheSelection selection(review, home.plans(), {"maven-markers"});
  ASSERT_EQ(selection.markers.size(), 3u);

  DiagnosticCancellation cancellation;
  std::vector<Report> reports;
  ReviewedCacheSelection::Services services;
  services.activity = idle;
  auto now = std::chrono::steady_clock::time_point{};
  // A second per reading is longer than the interval between reports, so none of the three is held
  // back.
  services.clock = [&] { return now += 1s; };
  const auto results = selection.execute(
      home.policy, cancellation, 1, true, home.mover(),
      [&](int done, int total) { reports.emplace_back(done, total); }, services);
  ASSERT_EQ(results.size(), 3u);
  for (const auto& result : results) EXPECT_EQ(result.moved(), 1);
  EXPECT_EQ(reports, (std::vector<Report>{{1, 3}, {2, 3}, {3, 3}}));
  // The pip cache was part of the review but not of the selection, so it stays in place and does
  // not count towards the total of three.
  EXPECT_TRUE(testing::exists(home.policy.pipCache + "/http"));
}

TEST(ReviewedCacheSelection, TotalBytesAddThePlansItemsAndTheMarkers) {
  EXPECT_EQ(ReviewedCacheSelection::totalBytes({}, {}), 0);
  // Three items of 10 bytes, two from the first plan and the default one of the second, and a
  // marker of 3 bytes make 33.
  EXPECT_EQ(ReviewedCacheSelection::totalBytes({memoryPlan("/a", {"x", "y"}), memoryPlan("/b")},
                                               {memoryMarker("/m/z.jar.lastUpdated")}),
            33);
}

}  // namespace
}  // namespace quarvel
