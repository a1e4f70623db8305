/*
 * Forks a child that starts removing an application and dies partway, then checks from the parent
 * how later preparations treat what is left on disk. RemovalHome supplies a throwaway home with
 * its own policy, Trash and moves folder. A test prepares a plan, runs it in the child, looks for
 * staging folders and then prepares again or recovers. A staging folder that still holds the item
 * blocks removals in both application folders until the item is put back, while one holding just
 * its receipt does not.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "QuarvelApplications/ApplicationRemoval.h"
#include "QuarvelTrash/MoveRecovery.h"
#include "QuarvelTrash/TrashMover.h"
#include "RemovalFixtures.h"
#include "Support/KilledMoveChecks.h"
#include "Support/TrashListing.h"

// What a removal killed at the rename into the real Trash leaves in a home of
// the test's own, and what the next review of the area makes of it.

namespace quarvel {
namespace {

using testing::stagingFoldersIn;

using testing::editorKeys;
using testing::neverRunning;
using testing::RemovalHome;

const std::string viewerKeys =
    "Type=Application\nName=Viewer\nExec=/opt/viewer/bin/viewer\nX-AppImage-Version=1.0\n";

// lstat does not follow links, so a dangling symlink counts as existing. A failed call, whatever
// its cause, reads as absent.
bool exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// Moves the plan's item in a child that dies once the info file is written,
// just before the rename into the Trash.
void removeKilledAtTheRename(const ApplicationRemovalPlan& plan, const RemovalHome& home) {
  // The child works on its own copy of the plan and the home. It leaves through _exit, which runs
  // no destructors, so the home stays in the parent's care.
  const pid_t child = ::fork();
  if (child == 0) {
    const TrashMover mover(home.trash(), [](TrashMoveStep reached) {
      // Status 9 differs from the 0 given after a finished move, so the parent can tell that this
      // step was really reached.
      if (reached == TrashMoveStep::trashInfoWritten) ::_exit(9);
    });
    ApplicationRemoval::execute(plan, neverRunning, mover.itemMover(), home.moves());
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A death by signal fails the first half and a move that ran to its end fails the second. Either
  // way the stranded state the test needs would not exist.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << status;
}

TEST(StrandedApplication, AKilledRemovalBlocksTheAreaByNameUntilPutBack) {
  RemovalHome home;
  const std::string entry = home.entry("editor.desktop", editorKeys);
  const std::string other = home.entry("viewer.desktop", viewerKeys);
  const std::string appImage = home.appImage("Viewer-1.0.AppImage");
  const auto plan = ApplicationRemoval::prepare(home.read(entry), home.policy(), neverRunning);
  ASSERT_TRUE(plan) << toString(plan.error());
  removeKilledAtTheRename(*plan, home);

  const auto staging = stagingFoldersIn(home.entries);
  ASSERT_EQ(staging.size(), 1u);
  ASSERT_TRUE(exists(staging.front() + "/editor.desktop"));
  // The info file is written before the rename, so the Trash already lists the entry although the
  // item still lies in the staging folder.
  ASSERT_NE(testing::runWithHome(home, "trash-list").find(entry), std::string::npos);

  // Beside it and in the area's other folder alike, nothing is prepared.
  for (const std::string& path : {other, appImage}) {
    const auto refused = ApplicationRemoval::prepare(home.read(path), home.policy(), neverRunning);
    ASSERT_FALSE(refused) << path;
    // The expected failure carries the folder's path, so a refusal that names another folder would
    // not compare equal.
    EXPECT_EQ(refused.error(),
              ApplicationRemovalFailure(ApplicationRecoveryFolder{staging.front()}))
        << path;
    EXPECT_EQ(toString(refused.error()), "recoveryFolder");
  }
  // The reviews only read: the info file stays until the move is dealt with.
  EXPECT_NE(testing::runWithHome(home, "trash-list").find(entry), std::string::npos);
  EXPECT_TRUE(exists(staging.front() + "/editor.desktop"));
  EXPECT_TRUE(exists(other));
  EXPECT_TRUE(exists(appImage));

  const MoveRecovery recovery(home.tree / "moves", home.trash(), staging);
  // The recovery takes the move's identifier, not a path. It is the last 36 characters of the
  // folder name: 8-4-4-4-12 digits and four hyphens.
  ASSERT_TRUE(recovery.putBack(staging.front().substr(staging.front().size() - 36)));
  EXPECT_TRUE(exists(entry));
  EXPECT_TRUE(stagingFoldersIn(home.entries).empty());
  const std::string listed = testing::runWithHome(home, "trash-list");
  // Putting the item back must also drop the info file, or the Trash would list something that is
  // in its old place again.
  EXPECT_EQ(listed.find(entry), std::string::npos) << listed;
  EXPECT_TRUE(ApplicationRemoval::prepare(home.read(other), home.policy(), neverRunning));
}

TEST(StrandedApplication, AFolderHoldingOnlyItsReceiptIsALeftoverThatBlocksNothing) {
  RemovalHome home;
  const std::string entry = home.entry("viewer.desktop", viewerKeys);
  // The name has the prefix and the 36-character identifier of a real staging folder, so the
  // search has to judge it by its contents.
  const std::string leftover = home.tree.folder(
      "home/.local/share/applications/"
      ".Quarvel-Trash-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0",
      0700);
  home.tree.file(
      "home/.local/share/applications/"
      ".Quarvel-Trash-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0/RECUPERACION.json",
      "{}", 0600);

  const auto found = ApplicationRemoval::stranded(home.policy());
  ASSERT_TRUE(found);
  const StrandedMoves& stranded = *found;
  EXPECT_TRUE(stranded.recoveryFolders.empty());
  EXPECT_EQ(stranded.leftovers, std::vector<std::string>{leftover});
  const auto plan = ApplicationRemoval::prepare(home.read(entry), home.policy(), neverRunning);
  EXPECT_TRUE(plan) << toString(plan.error());
}

// A folder of the area that cannot be listed may hide a staging folder:
// nothing is prepared anywhere in the area.
TEST(StrandedApplication, AFolderTheSearchCannotListBlocksEveryRemoval) {
  RemovalHome home;
  const std::string entry = home.entry("editor.desktop", editorKeys);
  // This removes a directory only while it is empty, so no AppImage may be put there first. The
  // entry lies in the other folder, which shows that the block covers the whole area.
  std::filesystem::remove(home.appImages);
  home.tree.folder("elsewhere", 0700);
  std::filesystem::create_symlink(home.tree / "elsewhere", home.appImages);
  EXPECT_FALSE(ApplicationRemoval::stranded(home.policy()));
  const auto refused = ApplicationRemoval::prepare(home.read(entry), home.policy(), neverRunning);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), ApplicationRemovalFailure(ApplicationRemovalError::unreadable));
}

TEST(StrandedApplication, ARemovalKilledAtEachStepIsPutBackWhole) {
  for (const testing::KillCase& c : testing::captureKillCases()) {
    SCOPED_TRACE(std::string(toString(c.step)));
    RemovalHome home;
    const std::string entry = home.entry("editor.desktop", editorKeys);
    const auto plan = ApplicationRemoval::prepare(home.read(entry), home.policy(), neverRunning);
    ASSERT_TRUE(plan) << toString(plan.error());
    const auto before = testing::withTimes(entry);
    ASSERT_TRUE(testing::killedAt(c.step, [&](const TrashMoveStepHook& hook) {
      const TrashMover mover(home.trash(), hook);
      // The hook goes to both the mover and execute, so a step reported by either can end the
      // child.
      ApplicationRemoval::execute(*plan, neverRunning, mover.itemMover(), home.moves(), hook);
    }));
    testing::expectRecovered(home.moves(), home.trash(), home.home, entry,
                             MoveArea::applications, before, c);
  }
}

}  // namespace
}  // namespace quarvel
