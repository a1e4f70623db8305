/*
 * Checks the rules that turn cache clean-up data into what its screen offers: which lines are
 * ready or chosen, whether a read counts as incomplete, what is said about the findings, how a
 * move is summed up and which controls are live. The rules are called directly on plain values,
 * with no widget or running model. Reviews, blocks, markers and results come from the shared
 * fixtures. Where several facts hold at once, the expected value shows which one wins, so the
 * order of checks inside a rule matters as much as the checks.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CleanupFixtures.h"
#include "UI/CacheCleanup/CleanupScreenRules.h"

namespace quarvel {
namespace {

using namespace cleanup_screen;
using testing::cacheBatch;
using testing::cacheBlock;
using testing::cachePlan;
using testing::cacheResult;
using testing::mavenMarkers;

// Markers have no plan in the review: the flag alone adds their single id, even when the review is
// null. Since a slash sorts before a letter, that id ends up last beside absolute paths.
TEST(CleanupScreenRules, ReadyIDsAreSortedAndNameTheMarkerLineOnlyWithMarkers) {
  // Review order is not string order.
  const CacheCleanupBatchPlan review =
      cacheBatch({cachePlan("/h/.cache/pip/wheels", CacheProvider::pip, {{"a", 1}}),
                  cachePlan("/h/.cache/pip/http", CacheProvider::pip, {{"b", 1}}),
                  cachePlan("/h/.cache/pip/http-v2", CacheProvider::pip, {{"c", 1}})});
  EXPECT_EQ(readyIDs(&review, false),
            (std::vector<std::string>{"/h/.cache/pip/http", "/h/.cache/pip/http-v2",
                                      "/h/.cache/pip/wheels"}));
  EXPECT_EQ(readyIDs(&review, true),
            (std::vector<std::string>{"/h/.cache/pip/http", "/h/.cache/pip/http-v2",
                                      "/h/.cache/pip/wheels", "maven-markers"}));
  EXPECT_EQ(readyIDs(nullptr, true), std::vector<std::string>{"maven-markers"});
  EXPECT_TRUE(readyIDs(nullptr, false).empty());
}

TEST(CleanupScreenRules, ChosenKeepsReviewOrderAndTakesMarkersOnlyAsOneLine) {
  const CacheCleanupBatchPlan review =
      cacheBatch({cachePlan("/p/wheels", CacheProvider::pip, {{"a", 5}}),
                  cachePlan("/p/http", CacheProvider::pip, {{"b", 7}})});
  const auto markers = mavenMarkers(3, 10);

  // The ids name http before wheels, but the plans come back wheels first because the review sets
  // the order. An id that no plan has, here /nowhere, is dropped without an error, so a selection
  // may hold stale ids.
  const auto plans = chosen(&review, {"/p/http", "/p/wheels", "/nowhere"});
  ASSERT_EQ(plans.size(), 2u);
  EXPECT_EQ(plans[0].row.id, "/p/wheels");
  EXPECT_EQ(plans[1].row.id, "/p/http");
  EXPECT_TRUE(chosen(nullptr, {"/p/http"}).empty());

  // One id stands for the whole set: three markers go in, and they are taken together or not at
  // all.
  EXPECT_EQ(chosenMarkers(markers, {"maven-markers"}).size(), 3u);
  EXPECT_TRUE(chosenMarkers(markers, {"/p/http"}).empty());
  // The marker line without prepared markers chooses nothing.
  EXPECT_TRUE(chosen(&review, {"maven-markers"}).empty());
  EXPECT_TRUE(chosenMarkers({}, {"maven-markers"}).empty());
}

// Without a report the answer is false whatever the other flags say. After that, incomplete Maven
// work, rows with no review, an interruption, the report's own flags and the state of its
// locations can each make it true.
TEST(CleanupScreenRules, IncompleteFollowsTheFirstRuleThatApplies) {
  const auto location = [](StorageReadState state) {
    return StorageAreaLocation{"/h/.cache/pip", "pip", state};
  };
  // The defaults describe an untroubled read, so a case names only what it changes. A single
  // omission is already enough to make the report incomplete.
  const auto report = [](std::vector<StorageAreaRow> rows, std::vector<StorageAreaLocation> places,
                         bool cancelled = false, bool limited = false, std::int64_t omissions = 0) {
    StorageAreaReport made;
    made.rows = std::move(rows);
    made.locations = std::move(places);
    made.cancelled = cancelled;
    made.limited = limited;
    made.omissions = omissions;
    return made;
  };
  const CacheCleanupBatchPlan review = cacheBatch({});
  const StorageAreaRow row = testing::cacheRow("/h/.cache/pip/http");
  const StorageAreaLocation complete = location(StorageReadState::complete);

  struct Case {
    const char* what;
    std::optional<StorageAreaReport> report;
    bool hasReview;
    bool mavenIncomplete;
    bool interrupted;
    bool expected;
  };
  // Some cases work in pairs: a row without a review gives true, while no row and no review gives
  // false. Among location states, partial and unavailable give true, and notRead does so even
  // beside a complete location; missing and cancelled do not. A cancelled read counts through the
  // report's own flag instead.
  const std::vector<Case> cases = {
      {"no report, even with Maven incomplete", std::nullopt, false, true, true, false},
      {"Maven incomplete", report({}, {complete}), true, true, false, true},
      {"rows without a review", report({row}, {complete}), false, false, false, true},
      {"no rows and no review", report({}, {complete}), false, false, false, false},
      {"interrupted", report({}, {complete}), true, false, true, true},
      {"cancelled report", report({}, {complete}, true), true, false, false, true},
      {"limited report", report({}, {complete}, false, true), true, false, false, true},
      {"omissions", report({}, {complete}, false, false, 1), true, false, false, true},
      {"only missing", report({}, {location(StorageReadState::missing)}), true, false, false,
       false},
      {"one not read", report({}, {complete, location(StorageReadState::notRead)}), true, false,
       false, true},
      {"one partial", report({}, {location(StorageReadState::partial)}), true, false, false, true},
      {"one unavailable", report({}, {location(StorageReadState::unavailable)}), true, false, false,
       true},
      {"a cancelled location", report({}, {location(StorageReadState::cancelled)}), true, false,
       false, false},
      {"no locations", report({}, {}), true, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        incomplete(c.report, c.hasReview ? &review : nullptr, c.mavenIncomplete, c.interrupted),
        c.expected)
        << c.what;
  }
}

// Read together, the cases give a ranking: an item stranded in a recovery folder, then plans or
// markers to offer, then an incomplete read, then a block that explains the result, then
// unverified markers, and last nothing. Moving a check up or down changes the answer where two of
// these facts hold at once.
TEST(CleanupScreenRules, FindingsTakeTheFirstCaseThatApplies) {
  const CacheCleanupPlan plan = cachePlan("/p/http", CacheProvider::pip, {{"x", 1}});
  const CacheCleanupBatchPlan withPlan = cacheBatch({plan});
  const CacheCleanupBatchPlan emptyOnly =
      cacheBatch({}, {cacheBlock("/p/a", CacheCleanupError::nothingToClean)});
  CacheCleanupBlock inUse = cacheBlock("/p/b", CacheCleanupError::inUse);
  inUse.holders = {{"python3", 12}};
  // The order of the blocks matters: the nothingToClean one is passed over, the in-use one is
  // taken together with its holders, and the permissions one after it is not reported.
  const CacheCleanupBatchPlan emptyThenInUse =
      cacheBatch({}, {cacheBlock("/p/a", CacheCleanupError::nothingToClean), inUse,
                      cacheBlock("/p/c", CacheCleanupError::permissions)});
  const CacheCleanupBatchPlan nothing = cacheBatch({});
  CacheCleanupBlock stranded = cacheBlock("/p/b", CacheCleanupError::recoveryFolder);
  stranded.recoveryFolder = "/p/.Quarvel-Trash-1";
  // The stranded block comes second, behind an in-use one and beside a plan that could be offered.
  // It still wins, so the search for it has to look past the first block and come before the
  // offer.
  const CacheCleanupBatchPlan planBesideStranded =
      cacheBatch({plan}, {cacheBlock("/p/a", CacheCleanupError::inUse), stranded});
  // A Maven marker's staging folder, with no row of the area to block.
  CacheCleanupBatchPlan markerStranded = cacheBatch({});
  // This list belongs to the batch and not to a block, so the rule has to look in both places for
  // a folder to report.
  markerStranded.stranded.recoveryFolders = {"/m2/org/x/.Quarvel-Trash-2"};

  struct Case {
    const char* what;
    const CacheCleanupBatchPlan* review;
    std::size_t markers;
    bool incomplete;
    int unverified;
    Findings expected;
  };
  const std::vector<Case> cases = {
      {"plans over everything", &withPlan, 0, true, 3, {FindingsCase::offer, std::nullopt, {}, {}}},
      {"markers alone", &nothing, 2, true, 0, {FindingsCase::offer, std::nullopt, {}, {}}},
      {"markers without a review",
       nullptr,
       1,
       false,
       0,
       {FindingsCase::offer, std::nullopt, {}, {}}},
      {"incomplete over in use",
       &emptyThenInUse,
       0,
       true,
       1,
       {FindingsCase::incomplete, std::nullopt, {}, {}}},
      {"first block that explains",
       &emptyThenInUse,
       0,
       false,
       1,
       {FindingsCase::blocked, CacheCleanupError::inUse, {}, {{"python3", 12}}}},
      {"empty folders explain nothing",
       &emptyOnly,
       0,
       false,
       0,
       {FindingsCase::nothing, std::nullopt, {}, {}}},
      {"unverified markers",
       &emptyOnly,
       0,
       false,
       2,
       {FindingsCase::unverified, std::nullopt, {}, {}}},
      {"no review at all", nullptr, 0, false, 0, {FindingsCase::nothing, std::nullopt, {}, {}}},
      {"a stranded item blocks the plans and markers beside it",
       &planBesideStranded,
       2,
       false,
       0,
       {FindingsCase::blocked, CacheCleanupError::recoveryFolder, "/p/.Quarvel-Trash-1", {}}},
      {"a marker's stranded item blocks even without rows",
       &markerStranded,
       0,
       false,
       0,
       {FindingsCase::blocked,
        CacheCleanupError::recoveryFolder,
        "/m2/org/x/.Quarvel-Trash-2",
        {}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(findings(c.review, c.markers, c.incomplete, c.unverified), c.expected) << c.what;
  }
}

TEST(CleanupScreenRules, OutcomeOfAMoveStoppedInItsSecondPlan) {
  // Five plans of two items; stopped while plan 2 ran, whose second item
  // failed and stayed in its staging folder.
  std::vector<CacheCleanupBatchResult> results;
  results.push_back(cacheResult("/p/one", {{"a"}, {"b"}}));
  results.push_back(cacheResult(
      "/p/two", {{"c"}, {"d", false, CacheCleanupError::inUse, "/p/two/.Quarvel-Trash-X"}}));
  // The trailing false marks a plan that was not started. Its items count in the total, but
  // neither as moved nor as dealt with.
  for (const char* root : {"/p/three", "/p/four", "/p/five"}) {
    results.push_back(cacheResult(root, {{"e"}, {"f"}}, false));
  }

  const OutcomeCounts counts = outcomeCounts(results);
  // Moved, total, dealt with, error: a, b and c make 3 moved; five plans of two items make 10; the
  // two started plans cover 4 items, d included. So 4 - 3 = 1 item failed and 10 - 4 = 6 are
  // pending.
  EXPECT_EQ(counts, (OutcomeCounts{3, 10, 4, CacheCleanupError::inUse}));

  // Only what reached the Trash, and the item left in its staging folder:
  // the items never moved have nothing to recover.
  const std::vector<std::string> paths = recoveryPaths(results);
  // d appears as its staging folder and not as /p/two/d, because that folder is where it now lies.
  EXPECT_EQ(paths, (std::vector<std::string>{"/p/one/a", "/p/one/b", "/p/two/c",
                                             "/p/two/.Quarvel-Trash-X"}));

  EXPECT_EQ(outcomeCounts({cacheResult("/p/one", {{"a"}, {"b"}})}),
            (OutcomeCounts{2, 2, 2, std::nullopt}));
  EXPECT_EQ(outcomeCounts({}), (OutcomeCounts{}));
}

// A clean-up refused before anything moved (0 of 2) leaves nothing to
// recover, whether the unit was started or not.
TEST(CleanupScreenRules, ARefusedCleanUpListsNothingToRecover) {
  EXPECT_EQ(recoveryPaths(
                {cacheResult("/p/one", {{"a", false, CacheCleanupError::inUse}, {"b", false}})}),
            std::vector<std::string>{});
  EXPECT_EQ(recoveryPaths({cacheResult("/p/one", {{"a"}, {"b"}}, false)}),
            std::vector<std::string>{});
}

// The facts are ranked: moving, reading, waiting, then what there is to show. Stop is live only
// during a move that has not been asked to stop, Cancel shows only while reading, and the choices
// are locked only during a move. Outcomes hide the findings even though a report exists, which
// separates done from readBeforeMove.
TEST(CleanupScreenRules, EveryStateDecidesEveryControl) {
  using S = ScreenState;
  using A = StatusArea;
  struct Case {
    // Filled by position with bools alone, so swapping two fields would still compile and quietly
    // change what each row means.
    ScreenFacts facts;
    ScreenControls expected;
  };
  // Facts: moving, stop requested, reading, waiting, report, outcomes.
  // Controls: state, status, cancel shown, header enabled, source enabled,
  // stop enabled, findings, outcomes, choices enabled.
  const std::vector<Case> cases = {
      {{true, true, false, false, true, false},
       {S::stopping, A::moveProgress, false, false, false, false, false, false, false}},
      // A move outranks a read the model might run at the same time.
      {{true, false, true, true, true, true},
       {S::moving, A::moveProgress, false, false, false, true, false, true, false}},
      {{false, false, true, false, true, true},
       {S::reading, A::readProgress, true, true, false, false, false, true, true}},
      {{false, false, false, true, true, false},
       {S::waitingForSystem, A::waiting, false, false, false, false, false, false, true}},
      {{false, false, false, false, true, false},
       {S::readBeforeMove, A::report, false, true, true, false, true, false, true}},
      {{false, false, false, false, true, true},
       {S::done, A::report, false, true, true, false, false, true, true}},
      {{false, false, false, false, false, false},
       {S::notRead, A::nothing, false, true, true, false, false, false, true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(controls(c.facts), c.expected) << static_cast<int>(c.expected.state);
  }
}

}  // namespace
}  // namespace quarvel
