/*
 * Runs the batch mover against real files and then checks four things together: the per-marker
 * results, the Trash contents, the staging folders left behind and the cancellation flag. Markers
 * writes the marker files and takes a plan of each, and its execute passes the plans on with a
 * recycler, an in-use check, a progress callback and a step hook. A test replaces one of these, or
 * alters the files, to make a chosen stage go wrong. Plans are taken at construction, so whatever
 * a test changes afterwards differs from what was captured.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "MavenFixtures.h"
#include "QuarvelCacheCleanup/VerifiedMavenTrashBatch.h"

// Moving verified Maven markers to the Trash in batches: the real Trash of
// a home of the test's own, the real files, failures made for real.

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using testing::MavenHome;
using testing::readWhole;
using Results = std::vector<CacheCleanupBatchResult>;
using Progress = std::vector<std::pair<int, int>>;
using Files = std::map<std::string, std::string>;

// Null unless there is exactly one outcome, since a marker is a single file. The pointer leads
// into the result, so the result must outlive it.
const TrashMoveOutcome* outcomeOf(const CacheCleanupBatchResult& result) {
  return result.outcomes.size() == 1 ? &result.outcomes[0] : nullptr;
}

// A marker that was skipped still has a result with one outcome: not moved, no recovery path and
// no failure. The ASSERT in here ends this helper alone; the calling test carries on after it.
void expectNotAttempted(const CacheCleanupBatchResult& result, const std::string& label) {
  EXPECT_FALSE(result.attempted) << label;
  ASSERT_NE(outcomeOf(result), nullptr) << label;
  EXPECT_EQ(*outcomeOf(result), (TrashMoveOutcome{result.name, false, std::nullopt, std::nullopt}))
      << label;
}

// The staging folders left anywhere below a folder.
std::vector<std::string> stagingFoldersBelow(const std::string& folder) {
  std::vector<std::string> found;
  // The iterator does not follow directory links by default. A folder that was swapped for a link
  // is therefore searched once, under its real name, and its staging folder is not counted twice.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().filename().native().starts_with(".Quarvel-Trash-")) {
      found.push_back(entry.path().native());
    }
  }
  return found;
}

// A home with markers numbered 0... spread over three folders.
struct Markers {
  // Marker 4 lands in org/g1, as 4 % 3 is 1. With three markers each has a folder to itself, so a
  // change to org/g0 touches marker 0 and leaves the other two alone.
  explicit Markers(int count) {
    for (int index = 0; index < count; ++index) {
      paths.push_back(home.file(
          "org/g" + std::to_string(index % 3) + "/m" + std::to_string(index) + ".jar.lastUpdated",
          "marker " + std::to_string(index)));
    }
    // In the order made, whatever order the folders list them in.
    auto found = home.plans();
    // A path without a matching plan is passed over silently and leaves plans shorter than paths,
    // which would shift the numbering. The test with forty markers checks the count for that
    // reason.
    for (const auto& path : paths) {
      for (auto& plan : found) {
        if (plan.marker.url == path) plans.push_back(plan);
      }
    }
  }

  // The hook given here reaches the batch but not the mover inside the recycler. A test that needs
  // the mover's own steps must build a mover with the hook as well.
  Results execute(int batchSize, const VerifiedTrashRecycler& recycler,
                  Progress* progress = nullptr, const CacheActivityCheck& activity = testing::idle,
                  const TrashMoveStepHook& hook = {}) {
    return VerifiedMavenTrashBatch::execute(
        plans, home.policy, cancellation, batchSize, activity, recycler, home.moves(),
        [&](int done, int total) {
          // Progress is recorded just for the tests that pass a list; the default is null.
          if (progress) progress->emplace_back(done, total);
        },
        CacheCleanupEnvironment(), hook);
  }

  // Declared before the mover, which is built from this home's Trash path: members are initialised
  // in order of declaration, so the home has to come first.
  MavenHome home;
  std::vector<std::string> paths;
  std::vector<MavenMarkerPlan> plans;
  // Shared with the batch in both directions: a test can cancel it to stop the run, and the batch
  // cancels it when a marker ends in a way that must stop the rest.
  DiagnosticCancellation cancellation;
  TrashMover mover{home.trash()};
};

TEST(VerifiedMavenTrashBatch, BatchesOfAtMostSixteenAllReachTheTrashWhereTheyCameFrom) {
  // Progress counts markers finished, not batches: 40 markers in sixteens give two full batches
  // and a last one of 8.
  const Progress bySixteen{{16, 40}, {32, 40}, {40, 40}};
  Progress byOne;
  for (int done = 1; done <= 40; ++done) byOne.emplace_back(done, 40);
  struct Case {
    int batchSize;
    const Progress& progress;
  };
  // Sizes outside 1 to 16 are brought to the nearer limit: 100 must behave like 16, and both 0 and
  // -5 like 1.
  for (const auto& item :
       {Case{16, bySixteen}, Case{100, bySixteen}, Case{0, byOne}, Case{-5, byOne}}) {
    Markers markers(40);
    ASSERT_EQ(markers.plans.size(), 40u);
    Files expected;
    for (int index = 0; index < 40; ++index) {
      expected[markers.paths[index]] = "marker " + std::to_string(index);
    }
    // The order the batch hands them over in, and how many at once.
    std::vector<std::size_t> calls;
    // Wraps the real recycler, so the files do move while the hand-overs are counted.
    const auto recycler = [&](const std::vector<VerifiedTrashHandOver>& items) {
      calls.push_back(items.size());
      return VerifiedMavenTrashBatch::recycle(items, markers.mover);
    };
    Progress progress;
    const Results results = markers.execute(item.batchSize, recycler, &progress);

    ASSERT_EQ(results.size(), 40u) << item.batchSize;
    // Results come back in the order of the plans, whichever batch a marker was in, so index and
    // marker number match.
    for (int index = 0; index < 40; ++index) {
      const auto& result = results[index];
      EXPECT_EQ(result.id, markers.paths[index]);
      EXPECT_EQ(result.originalPaths, (std::vector<std::string>{markers.paths[index]}));
      EXPECT_TRUE(result.attempted);
      EXPECT_EQ(result.outcomes,
                (std::vector<TrashMoveOutcome>{{result.name, true, std::nullopt, std::nullopt}}));
    }
    EXPECT_EQ(progress, item.progress) << item.batchSize;
    // There is one hand-over for each batch, hence as many calls as progress reports: 3 for size
    // 16, 40 for size 0.
    EXPECT_EQ(calls.size(), item.progress.size()) << item.batchSize;
    // The whole map of original path to contents is compared, so a missing marker, an extra entry
    // or a wrong origin fails here.
    EXPECT_EQ(testing::trashedFiles(markers.home.trash()), expected) << item.batchSize;
    EXPECT_TRUE(stagingFoldersBelow(markers.home.repository()).empty()) << item.batchSize;
    EXPECT_FALSE(markers.cancellation.isCancelled()) << item.batchSize;
  }

  // What a person sees afterwards: each marker listed where it was.
  Markers markers(3);
  markers.execute(16, VerifiedMavenTrashBatch::recycler(markers.mover));
  const auto [listed, status] = testing::trashList(markers.home.home());
  EXPECT_EQ(status, 0) << listed;
  for (const auto& path : markers.paths) {
    // The leading space and the line end make the whole path match, not a part of a longer one.
    EXPECT_NE(listed.find(" " + path + "\n"), std::string::npos) << listed;
  }

  Progress none;
  DiagnosticCancellation cancellation;
  // With no plans there are no results, and the progress callback is not called even once.
  EXPECT_TRUE(
      VerifiedMavenTrashBatch::execute({}, markers.home.policy, cancellation, 16, testing::idle,
                                       VerifiedMavenTrashBatch::recycler(markers.mover),
                                       markers.home.moves(),
                                       [&](int done, int total) { none.emplace_back(done, total); })
          .empty());
  EXPECT_TRUE(none.empty());
}

// The staged copy of marker 0, wherever its staging folder is.
std::string stagedMarker(const Markers& markers) {
  // Works only between staging and hand-over, while org/g0 still has its name. Throwing on any
  // other count keeps a case from altering the wrong file and passing for the wrong reason.
  const auto folders = stagingFoldersBelow(markers.home.at("org/g0"));
  if (folders.size() != 1) throw std::runtime_error("not one staging folder");
  return folders[0] + "/m0.jar.lastUpdated";
}

// Afterwards the old path still resolves to the same files, but through a link. The rename has to
// come first, because the link takes the name it frees.
void swapFolderForLink(const Markers& markers) {
  const std::string folder = markers.home.at("org/g0");
  fs::rename(folder, markers.home.at("org/moved"));
  fs::create_directory_symlink(markers.home.at("org/moved"), folder);
}

// Each case disturbs marker 0 at one moment of a three-marker batch, then checks where it ended
// up, which failure was reported and whether its two neighbours still moved.
TEST(VerifiedMavenTrashBatch, SomethingChangedOnTheWayLeavesTheMarkerWhereItCanBeFound) {
  // inPlace and moved mean the marker is in its own folder, under the old or the new folder name,
  // with no staging left. stuck means it stays in staging beside its receipt. unconfirmed means it
  // reached the Trash but does not match what was captured.
  enum class Where { inPlace, moved, stuck, unconfirmed };
  struct Case {
    const char* name;
    std::optional<TrashMoveStep> at;  // none: before the batch starts
    std::function<void(const Markers&)> change;
    CacheCleanupError failure;
    Where where;  // of marker 0, with "marker 0" or what the change wrote
    bool othersMoved;
  };
  // The replacement in the first case holds the same text, "marker 0", so comparing contents would
  // not reveal it. The two flipped-byte cases differ just in timing: noticed after staging, the
  // marker goes back to its folder; changed right before the hand-over, it is already in the Trash
  // when the mismatch shows.
  const std::initializer_list<Case> cases = {
      {"another file in its place after preparation", std::nullopt,
       [](const Markers& m) { fs::rename(m.home.file("org/g0/new", "marker 0"), m.paths[0]); },
       CacheCleanupError::changed, Where::inPlace, true},
      {"its folder made group-writable", std::nullopt,
       [](const Markers& m) { ::chmod(m.home.at("org/g0").c_str(), 0770); },
       CacheCleanupError::permissions, Where::inPlace, true},
      {"its folder swapped for a link beside the receipt", TrashMoveStep::receiptWritten,
       swapFolderForLink, CacheCleanupError::permissions, Where::moved, true},
      {"its folder swapped for a link once staged", TrashMoveStep::staged, swapFolderForLink,
       CacheCleanupError::changed, Where::stuck, false},
      {"a byte flipped once staged", TrashMoveStep::staged,
       [](const Markers& m) { m.home.folder.file(m.home.relative(stagedMarker(m)), "marker X"); },
       CacheCleanupError::changed, Where::inPlace, true},
      {"a byte flipped before the hand-over", TrashMoveStep::beforeMover,
       [](const Markers& m) { m.home.folder.file(m.home.relative(stagedMarker(m)), "marker X"); },
       CacheCleanupError::changed, Where::unconfirmed, true},
  };
  for (const auto& item : cases) {
    Markers markers(3);  // m0 in org/g0, m1 and m2 elsewhere, in one batch
    bool changed = false;
    const TrashMoveStepHook hook = [&](TrashMoveStep step) {
      // An empty `at` equals no step, so those cases never fire here. The flag limits the change
      // to one time, since other markers of the batch can reach the same step and a second swap
      // would try to rename the link.
      if (item.at == step && !changed) {
        changed = true;
        item.change(markers);
      }
    };
    // Runs after the plans were taken and before the batch, so the batch's first look at the file
    // has to notice the difference.
    if (!item.at) item.change(markers);
    const Results results = markers.execute(16, VerifiedMavenTrashBatch::recycler(markers.mover),
                                            nullptr, testing::idle, hook);
    ASSERT_EQ(results.size(), 3u) << item.name;
    EXPECT_TRUE(results[0].attempted) << item.name;
    ASSERT_NE(outcomeOf(results[0]), nullptr) << item.name;
    const TrashMoveOutcome& outcome = *outcomeOf(results[0]);
    EXPECT_FALSE(outcome.moved) << item.name;
    EXPECT_EQ(outcome.cacheFailure, item.failure) << item.name;

    const std::string moved = markers.home.at("org/moved/m0.jar.lastUpdated");
    const auto trashed = testing::trashedFiles(markers.home.trash());
    const auto staging = stagingFoldersBelow(markers.home.repository());
    switch (item.where) {
      case Where::inPlace:
        EXPECT_EQ(outcome.recoveryURL, std::nullopt) << item.name;
        EXPECT_TRUE(testing::exists(markers.paths[0])) << item.name;
        EXPECT_TRUE(staging.empty()) << item.name;
        break;
      case Where::moved:
        EXPECT_EQ(outcome.recoveryURL, std::nullopt) << item.name;
        EXPECT_EQ(readWhole(moved), "marker 0") << item.name;
        EXPECT_TRUE(staging.empty()) << item.name;
        break;
      // The original folder path is now a link, so the marker is not put back through it. The
      // recovery path must name the staging folder by its real place under org/moved, not by way
      // of the link.
      case Where::stuck:
        ASSERT_EQ(staging.size(), 1u) << item.name;
        EXPECT_TRUE(staging[0].starts_with(markers.home.at("org/moved/.Quarvel-Trash-")));
        EXPECT_EQ(outcome.recoveryURL, staging[0]) << item.name;
        EXPECT_EQ(readWhole(staging[0] + "/m0.jar.lastUpdated"), "marker 0") << item.name;
        EXPECT_TRUE(testing::exists(staging[0] + "/RECUPERACION.json")) << item.name;
        break;
      // The altered file is in the Trash under its original path, and the recovery path points at
      // that very file. The receipt stays in staging because the move was not confirmed.
      case Where::unconfirmed:
        ASSERT_EQ(staging.size(), 1u) << item.name;
        EXPECT_TRUE(testing::exists(staging[0] + "/RECUPERACION.json")) << item.name;
        EXPECT_EQ(trashed.count(markers.paths[0]), 1u) << item.name;
        ASSERT_TRUE(outcome.recoveryURL.has_value()) << item.name;
        EXPECT_TRUE(outcome.recoveryURL->starts_with(markers.home.trash() + "/files/"));
        EXPECT_EQ(readWhole(*outcome.recoveryURL), "marker X") << item.name;
        break;
    }
    // A marker that could go back to its folder does not hold up the other two. A stuck one does,
    // even within the same batch. In the unconfirmed case the neighbours still move, as all three
    // share one batch, although the run ends cancelled.
    for (std::size_t index = 1; index < 3; ++index) {
      if (item.othersMoved) {
        EXPECT_TRUE(results[index].attempted) << item.name;
        EXPECT_EQ(results[index].moved(), 1) << item.name;
        EXPECT_EQ(trashed.count(markers.paths[index]), 1u) << item.name;
      } else {
        expectNotAttempted(results[index], item.name);
        EXPECT_TRUE(testing::exists(markers.paths[index])) << item.name;
      }
    }
    // Any marker not moved stops the run.
    EXPECT_EQ(markers.cancellation.isCancelled(),
              item.where == Where::stuck || item.where == Where::unconfirmed)
        << item.name;
  }
}

// The recycler's report is not taken at its word. Whether it names a wrong file, names none or
// admits failure, marker 0 counts as changed and the run stops.
TEST(VerifiedMavenTrashBatch, WhatTheTrashReportsIsCheckedAgainstTheCapturedFile) {
  struct Case {
    const char* name;
    // Hands the items over (or not) and reports what it likes.
    std::function<VerifiedTrashReceipt(Markers&, const std::vector<VerifiedTrashHandOver>&)>
        recycler;
    bool leftInStaging;  // else the marker went back to its folder
  };
  const std::initializer_list<Case> cases = {
      {"another file reported as its place",
       [](Markers& m, const std::vector<VerifiedTrashHandOver>& items) {
         // The real move comes first and the report is altered afterwards, so the marker is in the
         // Trash while its reported place is the decoy.
         auto receipt = VerifiedMavenTrashBatch::recycle(items, m.mover);
         const std::string decoy = m.home.home() + "/decoy";
         // The decoy has the marker's exact text, so equal contents must not be enough to accept
         // it as the moved file.
         m.home.folder.file(m.home.relative(decoy), "marker 0", 0600);
         for (auto& [path, destination] : receipt.destinations) destination = decoy;
         return receipt;
       },
       true},
      {"nothing handed over", [](Markers&, const auto&) { return VerifiedTrashReceipt{}; }, false},
      {"a failure reported",
       [](Markers&, const auto&) {
         return VerifiedTrashReceipt{{}, true};
       },
       false},
  };
  for (const auto& item : cases) {
    Markers markers(3);
    Progress progress;
    // A batch size of 1 puts markers 1 and 2 into later batches, which shows that the failure of
    // the first one stops them.
    const Results results = markers.execute(
        1, [&](const auto& items) { return item.recycler(markers, items); }, &progress);
    ASSERT_EQ(results.size(), 3u) << item.name;
    EXPECT_TRUE(results[0].attempted) << item.name;
    const TrashMoveOutcome& outcome = *outcomeOf(results[0]);
    EXPECT_FALSE(outcome.moved) << item.name;
    EXPECT_EQ(outcome.cacheFailure, CacheCleanupError::changed) << item.name;
    expectNotAttempted(results[1], item.name);
    expectNotAttempted(results[2], item.name);
    EXPECT_TRUE(markers.cancellation.isCancelled()) << item.name;
    // Batches that are skipped still report progress, so the count reaches the total after a stop
    // too.
    EXPECT_EQ(progress, (Progress{{1, 3}, {2, 3}, {3, 3}})) << item.name;
    EXPECT_TRUE(testing::exists(markers.paths[1])) << item.name;

    const auto staging = stagingFoldersBelow(markers.home.repository());
    // With no destination reported the marker is still in staging, so it is put back with its
    // contents intact and the staging folder is removed.
    if (!item.leftInStaging) {
      EXPECT_EQ(outcome.recoveryURL, std::nullopt) << item.name;
      EXPECT_EQ(readWhole(markers.paths[0]), "marker 0") << item.name;
      EXPECT_TRUE(staging.empty()) << item.name;
      continue;
    }
    // Moved, but not provably: its place is the recovery path, and its
    // staging folder stays with a receipt that says where it came from.
    EXPECT_EQ(outcome.recoveryURL, markers.home.home() + "/decoy") << item.name;
    EXPECT_EQ(testing::trashedFiles(markers.home.trash()).count(markers.paths[0]), 1u);
    ASSERT_EQ(staging.size(), 1u) << item.name;
    EXPECT_EQ(testing::namesIn(staging[0]), (std::vector<std::string>{"RECUPERACION.json"}));
    struct stat status {};
    ASSERT_EQ(::lstat((staging[0] + "/RECUPERACION.json").c_str(), &status), 0);
    // The mask drops the file type and keeps the permission bits together with setuid, setgid and
    // sticky. The receipt must be readable and writable by its owner alone.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    // Objects are compared whole, so an added or missing key fails, while key order does not
    // matter. Parent and name together give the path to restore to.
    EXPECT_EQ(testing::receiptIn(staging[0]),
              nlohmann::json({{"instructions",
                               "Recover this item to its original path without overwriting. Do "
                               "not delete this journal while recovery is pending."},
                              {"operation", "verified-batch-to-trash"},
                              {"originalName", "m0.jar.lastUpdated"},
                              {"originalParent", markers.home.at("org/g0")},
                              {"version", 1}}));
  }
}

// The check is asked in two rounds, before the captures and again before the hand-over, and an
// unknown answer earns one repeat within its round. Stopping in the first round leaves the marker
// not attempted and without a failure; stopping in the second reports the reason.
TEST(VerifiedMavenTrashBatch, TheInUseCheckIsAskedOnceMoreOnlyWhenItCannotTell) {
  using Answer = std::expected<void, CacheCleanupError>;
  // A default-made expected<void> holds success, which is how the check says that nothing is using
  // the files.
  const Answer idle;
  const Answer unknown = std::unexpected(CacheCleanupError::activityUnknown);
  const Answer inUse = std::unexpected(CacheCleanupError::inUse);
  struct Case {
    const char* name;
    std::vector<Answer> answers;               // in order of asking; then idle
    std::optional<CacheCleanupError> failure;  // none: moved
    bool attempted;
  };
  const std::initializer_list<Case> cases = {
      {"idle", {}, std::nullopt, true},
      {"unknown once, then idle", {unknown}, std::nullopt, true},
      {"unknown twice before the captures", {unknown, unknown}, std::nullopt, false},
      {"in use before the captures", {inUse}, std::nullopt, false},
      {"in use before the hand-over", {idle, inUse}, CacheCleanupError::inUse, true},
      {"unknown twice before the hand-over",
       {idle, unknown, unknown},
       CacheCleanupError::activityUnknown,
       true},
  };
  for (const auto& item : cases) {
    Markers markers(1);
    std::vector<std::vector<std::string>> asked;
    const CacheActivityCheck check = [&](CacheProvider provider,
                                         const std::vector<std::string>& paths) {
      EXPECT_EQ(provider, CacheProvider::java);
      asked.push_back(paths);
      // The question is recorded first, so the size is its number counted from 1. With answers
      // {unknown}, the first question has size 1 and gets answers[0]; the second has size 2, is
      // past the list and gets idle.
      return asked.size() <= item.answers.size() ? item.answers[asked.size() - 1] : Answer();
    };
    const Results results =
        markers.execute(16, VerifiedMavenTrashBatch::recycler(markers.mover), nullptr, check);
    ASSERT_EQ(results.size(), 1u) << item.name;
    EXPECT_EQ(results[0].attempted, item.attempted) << item.name;
    // Both parts are needed: a marker stopped in the first round has no failure either, yet it did
    // not move.
    const bool moved = item.attempted && !item.failure;
    EXPECT_EQ(
        results[0].outcomes,
        (std::vector<TrashMoveOutcome>{{"m0.jar.lastUpdated", moved, std::nullopt, item.failure}}))
        << item.name;
    EXPECT_EQ(testing::exists(markers.paths[0]), !moved) << item.name;
    // A refusal before the hand-over comes when the marker is already staged, so it must be put
    // back and its staging folder cleared.
    EXPECT_TRUE(stagingFoldersBelow(markers.home.repository()).empty()) << item.name;
    EXPECT_EQ(markers.cancellation.isCancelled(), !moved) << item.name;
    ASSERT_FALSE(asked.empty()) << item.name;
    EXPECT_EQ(asked[0], (std::vector<std::string>{markers.paths[0]})) << item.name;
    // The later check sees the staged place too.
    for (std::size_t index = 1; index < asked.size(); ++index) {
      if (asked[index].size() == 1) continue;  // the retry of the first
      ASSERT_EQ(asked[index].size(), 2u) << item.name;
      EXPECT_EQ(asked[index][0], markers.paths[0]) << item.name;
      EXPECT_TRUE(asked[index][1].starts_with(markers.home.at("org/g0/.Quarvel-Trash-")));
      EXPECT_TRUE(asked[index][1].ends_with("/m0.jar.lastUpdated")) << item.name;
    }
  }

  // The sandbox looks at no process, and still checks every file.
  Markers markers(2);
  // Set after the plans were made; the run below gets this policy and an empty activity check.
  markers.home.policy.isDemo = true;
  ::chmod(markers.home.at("org/g1").c_str(), 0775);
  CacheCleanupEnvironment environment;
  int inspected = 0;
  // Answers in use, so a call would show twice: in the counter and in marker 0 not moving.
  environment.inspect = [&](CacheProvider, const std::vector<std::string>&) {
    ++inspected;
    return std::expected<CacheActivityCoverage, CacheCleanupError>(
        std::unexpected(CacheCleanupError::inUse));
  };
  const Results results = VerifiedMavenTrashBatch::execute(
      markers.plans, markers.home.policy, markers.cancellation, 16, {},
      VerifiedMavenTrashBatch::recycler(markers.mover), markers.home.moves(), {}, environment);
  EXPECT_EQ(inspected, 0);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].moved(), 1);
  // Marker 1 lies in org/g1, made group-writable above, and is refused for that even in the demo,
  // while marker 0 in org/g0 moves.
  EXPECT_EQ(results[1].outcomes[0].cacheFailure, CacheCleanupError::permissions);
}

TEST(VerifiedMavenTrashBatch, NothingIsAttemptedOnceTheRunIsStopped) {
  struct Case {
    const char* name;
    std::function<void(Markers&)> before;
    bool cancelAfterFirstBatch;
    int moved;  // the first `moved` markers; the rest are not attempted
  };
  // In the last case both copies fall into the first batch of two, and the duplicate stops the
  // whole run: not even the first copy is moved.
  const std::initializer_list<Case> cases = {
      {"cancelled before the start", [](Markers& m) { m.cancellation.cancel(); }, false, 0},
      {"cancelled after the first batch", [](Markers&) {}, true, 2},
      {"one marker twice in the first batch", [](Markers& m) { m.plans[1] = m.plans[0]; }, false,
       0},
  };
  for (const auto& item : cases) {
    Markers markers(5);
    item.before(markers);
    Progress progress;
    int checks = 0;
    const CacheActivityCheck check = [&](CacheProvider, const std::vector<std::string>&) {
      ++checks;
      return std::expected<void, CacheCleanupError>();
    };
    const Results results = VerifiedMavenTrashBatch::execute(
        markers.plans, markers.home.policy, markers.cancellation, 2, check,
        VerifiedMavenTrashBatch::recycler(markers.mover), markers.home.moves(),
        [&](int done, int total) {
          progress.emplace_back(done, total);
          // Called when a batch is done, so the cancel takes effect between batches: markers 0 and
          // 1 have moved, 2 to 4 are not attempted.
          if (item.cancelAfterFirstBatch) markers.cancellation.cancel();
        });
    ASSERT_EQ(results.size(), 5u) << item.name;
    for (int index = 0; index < 5; ++index) {
      if (index < item.moved) {
        EXPECT_EQ(results[index].moved(), 1) << item.name;
      } else {
        expectNotAttempted(results[index], item.name);
      }
    }
    // The one batch that runs asks twice, before the captures and before the hand-over. A run
    // stopped earlier, by a cancel or a duplicate, does not ask at all.
    EXPECT_EQ(checks, item.moved == 0 ? 0 : 2) << item.name;
    EXPECT_EQ(progress, (Progress{{2, 5}, {4, 5}, {5, 5}})) << item.name;
    EXPECT_TRUE(markers.cancellation.isCancelled()) << item.name;
    EXPECT_EQ(testing::trashedFiles(markers.home.trash()).size(),
              static_cast<std::size_t>(item.moved))
        << item.name;
  }
}

// Killed at any step, the marker is in exactly one place a person can find:
// its folder, its staging folder beside a receipt, or the Trash with a
// record of where it came from.
TEST(VerifiedMavenTrashBatch, AProcessKilledAtAnyStepLosesNoMarker) {
  for (const TrashMoveStep step :
       {TrashMoveStep::stagingCreated, TrashMoveStep::receiptWritten, TrashMoveStep::staged,
        TrashMoveStep::beforeMover, TrashMoveStep::trashInfoWritten, TrashMoveStep::afterMover,
        TrashMoveStep::confirmed}) {
    const std::string label(toString(step));
    Markers markers(1);
    const int status = testing::runInChild([&] {
      const TrashMoveStepHook hook = [&](TrashMoveStep reached) {
        // SIGKILL cannot be caught, so no destructor or clean-up runs in the child and the files
        // stay exactly as that step left them.
        if (reached == step) ::raise(SIGKILL);
      };
      // The hook goes to both the mover and the batch because each reports steps of its own:
      // trashInfoWritten, for one, comes from the mover.
      const TrashMover mover(markers.home.trash(), hook);
      markers.execute(16, VerifiedMavenTrashBatch::recycler(mover), nullptr, testing::idle, hook);
      return 0;
    });
    EXPECT_EQ(status, 252) << label << ": the step was never reached";

    // Adds up what is found in all three places. 0 would mean a lost marker and 2 a doubled one,
    // so the sum must be exactly 1 whatever the step.
    int copies = 0;
    if (testing::exists(markers.paths[0])) {
      ++copies;
      EXPECT_EQ(readWhole(markers.paths[0]), "marker 0") << label;
    }
    for (const auto& staging : stagingFoldersBelow(markers.home.repository())) {
      const std::string staged = staging + "/m0.jar.lastUpdated";
      // A kill before the marker is staged, or after it has left for the Trash, can leave a
      // staging folder without it. Such a folder is no copy.
      if (!testing::exists(staged)) continue;
      ++copies;
      EXPECT_EQ(readWhole(staged), "marker 0") << label;
      // A marker found in staging must have its receipt beside it already, or nothing there would
      // say which folder it belongs to.
      EXPECT_EQ(testing::receiptIn(staging)["originalParent"], markers.home.at("org/g0"));
    }
    for (const auto& [original, contents] : testing::trashedFiles(markers.home.trash())) {
      ++copies;
      EXPECT_EQ(original, markers.paths[0]) << label;
      EXPECT_EQ(contents, "marker 0") << label;
    }
    EXPECT_EQ(copies, 1) << label;
  }
}

}  // namespace
}  // namespace quarvel
