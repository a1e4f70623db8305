/*
 * Kills a cache move at a chosen step and then checks that the item can be recovered. Each round
 * builds a fresh home, prepares a plan, records the item's state with its times, and runs the move
 * under killedAt, whose hook reports the steps. expectRecovered then compares the result with the
 * recorded state. The first test goes through CacheCleanup, the second through the Maven batch.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "CacheCleanupFixtures.h"
#include "MavenFixtures.h"
#include "QuarvelCacheCleanup/CacheCleanup.h"
#include "QuarvelCacheCleanup/VerifiedMavenTrashBatch.h"
#include "Support/KilledMoveChecks.h"

// Cache moves killed at each step of their careful move, in homes of the
// tests' own: the recovery list names each, and Put back returns the item.

namespace quarvel {
namespace {

using testing::CacheHome;
using testing::idle;
using testing::MavenHome;

TEST(InterruptedCacheMove, APipOrChromeMoveKilledAtEachStepIsPutBackWhole) {
  struct Area {
    const char* what;
    StorageAreaKind kind;
    std::string (*folder)(const CacheHome&);
    const char* item;                // the one item the plan moves, below the folder; "": itself
    std::vector<const char*> files;  // below the folder
  };
  const std::vector<Area> areas = {
      {"pip",
       StorageAreaKind::python,
       [](const CacheHome& home) { return home.pip(); },
       "http",
       {"http/a/1", "http/b"}},
      {"Chrome",
       StorageAreaKind::browsers,
       [](const CacheHome& home) { return home.chrome("Default"); },
       "",
       {"data_0", "index"}},
  };
  for (const Area& area : areas) {
    for (const testing::KillCase& c : testing::captureKillCases()) {
      SCOPED_TRACE(std::string(area.what) + " " + std::string(toString(c.step)));
      // A new home for each step keeps the remains of one killed move out of the next round.
      CacheHome home;
      const std::string folder = area.folder(home);
      for (const char* file : area.files) home.file(folder + "/" + file, file);
      const auto plan = home.prepare(folder, area.kind);
      ASSERT_TRUE(plan.has_value()) << toString(plan.error());
      ASSERT_EQ(plan->items.size(), 1u);
      // For pip the item is the folder's "http" child; for Chrome the item is the empty string,
      // whose first character is zero, so the folder itself is the original.
      const std::string original = *area.item ? folder + "/" + area.item : folder;
      // Taken before the move, since afterwards the item may no longer be at this path.
      const auto before = testing::withTimes(original);
      ASSERT_TRUE(testing::killedAt(c.step, [&](const TrashMoveStepHook& hook) {
        const TrashMover mover(home.trash(), hook);
        CacheCleanupEnvironment environment;
        // The same hook is given to the mover and to the environment, so a step reported by either
        // can end the run.
        environment.steps = hook;
        CacheCleanup::execute(*plan, idle, mover.itemMover(), home.moves(), environment);
      }));
      testing::expectRecovered(home.moves(), home.trash(), home.home(), original,
                               MoveArea::cacheCleanup, before, c);
    }
  }
}

TEST(InterruptedCacheMove, AMavenMarkerMoveKilledAtEachStepIsPutBackWhole) {
  // The expected outcome shifts with the step: the first flag is set for staged and
  // trashInfoWritten, the second from trashRenamed on, and the third for recorded alone.
  const std::vector<testing::KillCase> cases = {
      {TrashMoveStep::recorded, false, false, true},   {TrashMoveStep::stagingCreated, false, false},
      {TrashMoveStep::receiptWritten, false, false},   {TrashMoveStep::staged, true, false},
      {TrashMoveStep::trashInfoWritten, true, false},  {TrashMoveStep::trashRenamed, false, true},
      {TrashMoveStep::confirmed, false, true},
  };
  for (const auto& [setGroupId, c] : testing::alsoInSetGroupIdFolder(cases)) {
    SCOPED_TRACE(std::string(toString(c.step)) + (setGroupId ? " in a set-group-ID folder" : ""));
    MavenHome home;
    const std::string marker = home.file("org/x/1.0/x-1.0.jar.lastUpdated", "marker");
    if (setGroupId) {
      const std::string parent = marker.substr(0, marker.rfind('/'));
      struct stat status {};
      ASSERT_EQ(::stat(parent.c_str(), &status), 0);
      // The mask drops the file type bits that stat returns and keeps the existing permissions, to
      // which the set-group-ID bit is added. This happens before planning, so the plan describes
      // the folder as the move will find it.
      ASSERT_EQ(::chmod(parent.c_str(), (status.st_mode & 07777) | S_ISGID), 0);
    }
    const auto plans = home.plans();
    ASSERT_EQ(plans.size(), 1u);
    const auto before = testing::withTimes(marker);
    ASSERT_TRUE(testing::killedAt(c.step, [&](const TrashMoveStepHook& hook) {
      const TrashMover mover(home.trash(), hook);
      DiagnosticCancellation cancellation;
      VerifiedMavenTrashBatch::execute(plans, home.policy, cancellation, 16, idle,
                                       VerifiedMavenTrashBatch::recycler(mover), home.moves(), {},
                                       CacheCleanupEnvironment(), hook);
    }));
    testing::expectRecovered(home.moves(), home.trash(), home.home(), marker,
                             MoveArea::maven, before, c);
  }
}

}  // namespace
}  // namespace quarvel
