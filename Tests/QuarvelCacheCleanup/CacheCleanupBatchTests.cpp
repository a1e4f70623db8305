/*
 * These tests drive the prepare, selectable, execute and moved calls of the batch cleanup against
 * throwaway cache homes. Rows are built from real folders, go through prepare with a scripted
 * in-use check or a replaced environment, and come out either as plans or as blocked rows with a
 * reason; both lists are compared in order, so the sequence of decisions is tested as well as the
 * result. A plain check can only allow or refuse, so tests that need coverage counts or process
 * holders pass an empty check and set the environment's inspect instead. The execute test uses a
 * mover that refuses every item, which leaves the folders in place for its second case.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "CacheCleanupFixtures.h"
#include "QuarvelCacheCleanup/CacheCleanupBatch.h"
#include "QuarvelSystem/LocalVolume.h"
#include "QuarvelTrash/TrashMoveFixtures.h"

// Batches with an injected in-use check and clock, over small cache homes.

namespace quarvel {
namespace {

using testing::CacheHome;
using E = CacheCleanupError;
using Check = std::pair<CacheProvider, std::vector<std::string>>;

// Keeps the batch's own order, so a comparison with a literal list also fails when plans are right
// but reordered.
std::vector<std::string> planPaths(const CacheCleanupBatchPlan& batch) {
  std::vector<std::string> paths;
  for (const auto& plan : batch.plans) paths.push_back(plan.row.path);
  return paths;
}

// Pairs each blocked path with its reason in the order the batch recorded them. That order shows
// at which stage a row was refused.
std::vector<std::pair<std::string, E>> blocks(const CacheCleanupBatchPlan& batch) {
  std::vector<std::pair<std::string, E>> found;
  for (const auto& block : batch.blocked) found.emplace_back(block.row.path, block.reason);
  return found;
}

// An in-use check that records its calls and answers from a table of
// (owner, call of that owner counted from 1).
struct ScriptedCheck {
  // Keyed by owner and call number, so {chrome, 2} refuses chrome's second check and lets its
  // first one pass. An owner and call without an entry is allowed.
  std::map<std::pair<CacheProvider, int>, E> refusals;
  std::vector<Check> calls;

  // The returned function holds a pointer to this object, not a copy, so the object must stay
  // alive and in place while the batch may still call it. In return the test can read the recorded
  // calls afterwards.
  CacheActivityCheck check() {
    return [this](CacheProvider owner,
                  const std::vector<std::string>& paths) -> std::expected<void, E> {
      // Recorded before counting, so the current call is included and an owner's first call gets
      // number 1. Counting first would shift every key in the refusals table by one.
      calls.emplace_back(owner, paths);
      const int call = static_cast<int>(
          std::ranges::count_if(calls, [&](const Check& made) { return made.first == owner; }));
      if (auto found = refusals.find({owner, call}); found != refusals.end()) {
        return std::unexpected(found->second);
      }
      return {};
    };
  }
};

TEST(CacheCleanupBatch, AnEmptyListChecksNothing) {
  CacheHome home;
  ScriptedCheck check;
  const auto first =
      CacheCleanupBatch::prepare({}, StorageAreaKind::browsers, home.policy, check.check());
  const auto second =
      CacheCleanupBatch::prepare({}, StorageAreaKind::browsers, home.policy, check.check());
  EXPECT_TRUE(first.plans.empty());
  EXPECT_TRUE(first.blocked.empty());
  // Two batches prepared from the same empty input still get different ids, so an id marks one
  // preparation and not its contents.
  EXPECT_NE(first.id, second.id);
  EXPECT_TRUE(check.calls.empty());
  EXPECT_EQ(first.protectedForeignReferences(), 0);
}

TEST(CacheCleanupBatch, SelectionKeepsMeasuredAllowListedRowsOnly) {
  CacheHome home;
  const auto measured = home.row(home.make(home.chrome("Default")));
  auto partial = home.row(home.make(home.brave("Default")));
  // A partial measurement is still selectable, while the cancelled one below is not. The row
  // without an observed identity is dropped even though its state is complete.
  partial.state = StorageReadState::partial;
  auto cancelled = home.row(home.make(home.chrome("Profile 1")));
  cancelled.state = StorageReadState::cancelled;
  auto unidentified = home.row(home.make(home.chrome("Profile 2")));
  unidentified.observedIdentity.reset();
  const auto outside = home.row(home.make(home.policy.chromeFolders[0] + "/Default/History"));
  // Compares whole rows, so the selection must hand back its input rows unaltered and in input
  // order.
  EXPECT_EQ(CacheCleanupBatch::selectable({measured, partial, cancelled, unidentified, outside},
                                          StorageAreaKind::browsers, home.policy),
            (std::vector<StorageAreaRow>{measured, partial}));
  // The allow-list depends on the kind.
  EXPECT_TRUE(
      CacheCleanupBatch::selectable({measured}, StorageAreaKind::python, home.policy).empty());
}

TEST(CacheCleanupBatch, OwnersAreCheckedOnceBeforeAndOnceAfterInFixedOrder) {
  struct Case {
    const char* name;
    // Call 1 is the check before an owner's rows are planned, call 2 the one after.
    std::map<std::pair<CacheProvider, int>, E> refusals;
    std::vector<std::string> plans;  // by profile and browser
    // Expected in the order of refusal: rows outside the list first, since they are turned away
    // before any check, then the rows of refused owners. When both owners are refused afterwards,
    // chrome's rows precede brave's although the input rows alternate, because the owners are
    // checked one after the other.
    std::vector<std::pair<std::string, E>> blocked;
  };
  // Rows in this order: chrome Default, brave Default, a repeat of chrome
  // Default with a slash, chrome History (outside the list), chrome
  // Profile 1, brave Profile 1.
  const std::initializer_list<Case> cases = {
      {"all clear",
       {},
       {"chrome Default", "brave Default", "chrome Profile 1", "brave Profile 1"},
       {{"chrome History", E::protected_}}},
      {"chrome busy before",
       {{{CacheProvider::chrome, 1}, E::inUse}},
       {"brave Default", "brave Profile 1"},
       {{"chrome History", E::protected_},
        {"chrome Default", E::inUse},
        {"chrome Profile 1", E::inUse}}},
      {"brave unknown after",
       {{{CacheProvider::brave, 2}, E::activityUnknown}},
       {"chrome Default", "chrome Profile 1"},
       {{"chrome History", E::protected_},
        {"brave Default", E::activityUnknown},
        {"brave Profile 1", E::activityUnknown}}},
      {"both after",
       {{{CacheProvider::brave, 2}, E::inUse}, {{CacheProvider::chrome, 2}, E::activityUnknown}},
       {},
       {{"chrome History", E::protected_},
        {"chrome Default", E::activityUnknown},
        {"chrome Profile 1", E::activityUnknown},
        {"brave Default", E::inUse},
        {"brave Profile 1", E::inUse}}},
  };
  for (const auto& item : cases) {
    CacheHome home;
    std::map<std::string, std::string> label;  // path → "browser profile"
    const auto make = [&](const std::string& path, const std::string& name) {
      label[home.make(path)] = name;
      home.file(path + "/data_0");
      return home.row(path);
    };
    auto repeat = make(home.chrome("Default"), "chrome Default");
    // The assignment runs right to left: the path gains its slash first, then the id takes the
    // changed path. The repeat is expected in neither list, so a duplicate is dropped without
    // being reported as blocked.
    repeat.id = repeat.path += "/";
    const std::vector<StorageAreaRow> rows = {
        make(home.chrome("Default"), "chrome Default"),
        make(home.brave("Default"), "brave Default"),
        repeat,
        make(home.policy.chromeFolders[0] + "/Default/History", "chrome History"),
        make(home.chrome("Profile 1"), "chrome Profile 1"),
        make(home.brave("Profile 1"), "brave Profile 1"),
    };
    ScriptedCheck check{item.refusals, {}};
    const auto batch =
        CacheCleanupBatch::prepare(rows, StorageAreaKind::browsers, home.policy, check.check());

    std::vector<std::string> plans;
    // A path that is not in the map yields an empty label. If the slashed repeat came through as a
    // plan, it would show up as an extra empty name and fail the comparison.
    for (const auto& path : planPaths(batch)) plans.push_back(label[path]);
    EXPECT_EQ(plans, item.plans) << item.name;
    std::vector<std::pair<std::string, E>> blocked;
    for (const auto& [path, reason] : blocks(batch)) blocked.emplace_back(label[path], reason);
    EXPECT_EQ(blocked, item.blocked) << item.name;

    // Before: chrome then brave over their admitted rows; after: over the
    // plans each still has.
    const std::vector<std::string> chrome{home.chrome("Default"), home.chrome("Profile 1")};
    const std::vector<std::string> brave{home.brave("Default"), home.brave("Profile 1")};
    // The first two calls happen in every case, even when chrome is refused, so one owner's
    // refusal does not stop the other's check. The lists hold neither the History folder nor the
    // repeat.
    std::vector<Check> expected{{CacheProvider::chrome, chrome}, {CacheProvider::brave, brave}};
    // An owner refused before planning has no plans left, so it gets no second check. The case
    // with chrome busy therefore expects three calls, the other cases four.
    if (!item.refusals.contains({CacheProvider::chrome, 1})) {
      expected.emplace_back(CacheProvider::chrome, chrome);
    }
    // Unconditional because none of the cases refuses brave on its first call.
    expected.emplace_back(CacheProvider::brave, brave);
    EXPECT_EQ(check.calls, expected) << item.name;
  }
}

TEST(CacheCleanupBatch, CoverageIsTheLargestOfTheChecks) {
  CacheHome home;
  const std::vector<StorageAreaRow> rows = {home.row(home.make(home.chrome("Default"))),
                                            home.row(home.make(home.brave("Default")))};
  // Before and after, per owner.
  std::map<std::pair<CacheProvider, int>, int> coverage = {{{CacheProvider::chrome, 1}, 2},
                                                           {{CacheProvider::chrome, 2}, 1},
                                                           {{CacheProvider::brave, 1}, 1},
                                                           {{CacheProvider::brave, 2}, 3}};
  std::map<CacheProvider, int> calls;
  CacheCleanupEnvironment environment;
  environment.inspect =
      [&](CacheProvider owner,
          const std::vector<std::string>&) -> std::expected<CacheActivityCoverage, E> {
    // The lookup throws for an owner's third call, so the table also limits each owner to the two
    // expected checks.
    return CacheActivityCoverage{coverage.at({owner, ++calls[owner]})};
  };
  const auto batch =
      CacheCleanupBatch::prepare(rows, StorageAreaKind::browsers, home.policy, {}, environment);
  ASSERT_EQ(batch.plans.size(), 2u);
  // Chrome reports 2 and then 1, so the earlier and larger count must survive the second check.
  // Brave reports 1 and then 3, so there the later one wins.
  EXPECT_EQ(batch.plans[0].protectedForeignReferences, 2);
  EXPECT_EQ(batch.plans[1].protectedForeignReferences, 3);
  // The batch total is the larger of 2 and 3, not their sum, so the same references are not added
  // up across owners.
  EXPECT_EQ(batch.protectedForeignReferences(), 3);

  // The sandbox inspects nothing and counts nothing.
  calls.clear();
  // The same rows and environment are used again, so only this flag can account for the missing
  // inspections. Both rows are still planned.
  home.policy.isDemo = true;
  const auto sandbox =
      CacheCleanupBatch::prepare(rows, StorageAreaKind::browsers, home.policy, {}, environment);
  EXPECT_EQ(sandbox.plans.size(), 2u);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(sandbox.protectedForeignReferences(), 0);
}

// Rows an owner's check refuses as in use carry the processes it named,
// whether the check refused before the plans or after them.
TEST(CacheCleanupBatch, BlocksOfAnOwnerInUseNameItsHolders) {
  const std::vector<ProcessHolder> holders = {{"chrome", 4242}, {"chrome_crashpad", 4250}};
  for (const int refusedCall : {1, 2}) {
    CacheHome home;
    const std::vector<StorageAreaRow> rows = {home.row(home.make(home.chrome("Default"))),
                                              home.row(home.make(home.brave("Default")))};
    std::map<CacheProvider, int> calls;
    CacheCleanupEnvironment environment;
    environment.inspect = [&](CacheProvider owner,
                              const std::vector<std::string>&) -> CacheActivityResult {
      // The counter only moves for chrome, because the owner is compared first. Brave is allowed
      // on each call, so its plan must remain in both rounds.
      if (owner == CacheProvider::chrome && ++calls[owner] == refusedCall) {
        return std::unexpected(CacheActivityRefusal(E::inUse, holders));
      }
      return CacheActivityCoverage{0};
    };
    const auto batch =
        CacheCleanupBatch::prepare(rows, StorageAreaKind::browsers, home.policy, {}, environment);
    ASSERT_EQ(batch.blocked.size(), 1u) << refusedCall;
    EXPECT_EQ(batch.blocked[0].row.path, rows[0].path);
    EXPECT_EQ(batch.blocked[0].reason, E::inUse);
    EXPECT_EQ(batch.blocked[0].holders, holders) << refusedCall;
    EXPECT_EQ(planPaths(batch), std::vector<std::string>{rows[1].path});
  }
}

TEST(CacheCleanupBatch, PlanCountAndTimeLimitsBlockTheRest) {
  CacheHome home;
  std::vector<StorageAreaRow> rows;
  // 84 profiles with three caches each give 252 rows, two more than the 250 plans a batch accepts.
  // The last two rows, at index 250 and 251, are the ones blocked.
  for (int profile = 0; profile < 84; ++profile) {
    const std::string name = profile == 0 ? "Default" : "Profile " + std::to_string(profile);
    for (const char* cache : {"Cache", "Code Cache", "GPUCache"}) {
      rows.push_back(home.row(home.make(home.chrome(name, cache))));
    }
  }
  ASSERT_EQ(rows.size(), 252u);
  const auto batch =
      CacheCleanupBatch::prepare(rows, StorageAreaKind::browsers, home.policy, testing::idle);
  EXPECT_EQ(batch.plans.size(), 250u);
  EXPECT_EQ(blocks(batch), (std::vector<std::pair<std::string, E>>{{rows[250].path, E::budget},
                                                                   {rows[251].path, E::budget}}));

  // Time runs out while the second row is walked: later rows get `budget`,
  // unless their owner's check had already refused them.
  auto now = std::chrono::steady_clock::time_point{};
  // The clock stands still until this counter reaches 2, so the test uses up the time limit at a
  // chosen row without waiting.
  int walks = 0;
  CacheCleanupEnvironment environment;
  environment.clock = [&now] { return now; };
  environment.localVolume = [&](int descriptor) {
    if (++walks == 2) now += std::chrono::seconds(25);
    return isLocalVolume(descriptor);
  };
  ScriptedCheck check{{{{CacheProvider::brave, 1}, E::inUse}}, {}};
  const std::vector<StorageAreaRow> mixed = {
      rows[0], rows[1], home.row(home.make(home.brave("Default"))), rows[2], rows[3]};
  const auto late = CacheCleanupBatch::prepare(mixed, StorageAreaKind::browsers, home.policy,
                                               check.check(), environment);
  // The row being walked when the time ran out still becomes a plan; the limit takes effect from
  // the next row on.
  EXPECT_EQ(planPaths(late), (std::vector<std::string>{rows[0].path, rows[1].path}));
  // Brave's row comes first and keeps its in-use reason, since its owner was refused before any
  // row was walked. The chrome rows after the jump follow with the budget reason.
  EXPECT_EQ(blocks(late),
            (std::vector<std::pair<std::string, E>>{
                {mixed[2].path, E::inUse}, {rows[2].path, E::budget}, {rows[3].path, E::budget}}));
}

TEST(CacheCleanupBatch, TheEntryLimitBlocksAPlanAndAdmitsASmallerOneAfter) {
  CacheHome home;
  // With their folders: 100,000 + 99,999 entries, then 2 (one too many),
  // then 1 (exactly the limit).
  const std::vector<std::pair<std::string, int>> sizes = {
      {"Default", 99'999}, {"Profile 1", 99'998}, {"Profile 2", 1}, {"Profile 3", 0}};
  std::vector<StorageAreaRow> rows;
  for (const auto& [profile, files] : sizes) {
    const std::string cache = home.make(home.chrome(profile));
    // Empty files are enough, because the limit concerns the number of entries and not their size.
    for (int index = 0; index < files; ++index) home.file(cache + "/" + std::to_string(index), "");
    rows.push_back(home.row(cache));
  }
  const auto batch =
      CacheCleanupBatch::prepare(rows, StorageAreaKind::browsers, home.policy, testing::idle);
  // The first two plans use 199,999 entries. Profile 2 needs 2 and would reach 200,001, so it is
  // blocked and its entries are not counted; Profile 3 needs 1 and lands exactly on 200,000.
  // Charging the blocked plan, or stopping at it, would lose the last row.
  EXPECT_EQ(planPaths(batch), (std::vector<std::string>{rows[0].path, rows[1].path, rows[3].path}));
  EXPECT_EQ(blocks(batch), (std::vector<std::pair<std::string, E>>{{rows[2].path, E::budget}}));
}

TEST(CacheCleanupBatch, ACancelIsLookedAtBetweenPlansOnly) {
  CacheHome home;
  std::vector<StorageAreaRow> rows;
  for (const char* profile : {"Default", "Profile 1", "Profile 2"}) {
    home.file(home.chrome(profile) + "/data_0");
    rows.push_back(home.row(home.chrome(profile)));
  }
  const auto batch =
      CacheCleanupBatch::prepare(rows, StorageAreaKind::browsers, home.policy, testing::idle);
  ASSERT_EQ(batch.plans.size(), 3u);
  // One outcome for the row's folder, not moved and without an error, which tells a plan that was
  // skipped from one that was tried and refused.
  const std::vector<TrashMoveOutcome> notAttempted{{"Cache", false, std::nullopt, std::nullopt}};

  struct Case {
    const char* name;
    int cancelAfter;  // plans done when the cancel comes; 0: before the call
    int attempted;
  };
  for (const auto& item : {Case{"before", 0, 0}, Case{"after the first plan", 1, 1}}) {
    DiagnosticCancellation cancellation;
    // Has to be done here, because progress starts at 1 and the callback below can never match 0.
    if (item.cancelAfter == 0) cancellation.cancel();
    std::vector<std::pair<int, int>> progress;
    int handed = 0;
    const TrashItemMover mover =
        [&](const std::string&, const std::string&,
            const TrashTreeStamp&) -> std::expected<void, TrashCaptureError> {
      ++handed;
      return std::unexpected(E::inUse);  // nothing really leaves
    };
    const auto results = CacheCleanupBatch::execute(batch, cancellation, testing::idle, mover,
                                                    home.moves(), [&](int done, int total) {
                                                      progress.emplace_back(done, total);
                                                      // Cancels from inside the progress call, after the
                                                      // first plan is finished and before the second
                                                      // begins. That first plan keeps its result, and the
                                                      // two after it are not handed to the mover.
                                                      if (done == item.cancelAfter)
                                                        cancellation.cancel();
                                                    });
    ASSERT_EQ(results.size(), 3u) << item.name;
    // Progress reaches 3 of 3 in both cases, so skipped plans are reported as done too.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}})) << item.name;
    EXPECT_EQ(handed, item.attempted) << item.name;
    for (std::size_t index = 0; index < 3; ++index) {
      const auto& result = results[index];
      EXPECT_EQ(result.id, rows[index].id) << item.name;
      EXPECT_EQ(result.originalPaths, std::vector<std::string>{rows[index].path}) << item.name;
      // With one attempted plan, index 0 is expected to carry the mover's error, while 1 and 2
      // carry the untouched outcome.
      const bool attempted = static_cast<int>(index) < item.attempted;
      EXPECT_EQ(result.attempted, attempted) << item.name;
      if (attempted) {
        EXPECT_EQ(result.outcomes,
                  (std::vector<TrashMoveOutcome>{{"Cache", false, std::nullopt, E::inUse}}));
      } else {
        EXPECT_EQ(result.outcomes, notAttempted) << item.name;
      }
    }
    for (const auto& row : rows) EXPECT_TRUE(testing::exists(row.path + "/data_0")) << item.name;
  }
}

TEST(CacheCleanupBatch, MovedCountsConfirmedOutcomes) {
  CacheCleanupBatchResult result;
  result.outcomes = {{"a", true, std::nullopt, std::nullopt},
                     {"b", false, std::nullopt, E::changed},
                     {"c", true, std::nullopt, std::nullopt}};
  // Items a and c are marked as moved and b is not, so the count is 2 out of three outcomes.
  EXPECT_EQ(result.moved(), 2);
}

}  // namespace
}  // namespace quarvel
