#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CacheCleanupFixtures.h"
#include "MavenFixtures.h"
#include "QuarvelCacheCleanup/CacheCleanupBatch.h"
#include "QuarvelCacheCleanup/MavenCacheMarkers.h"
#include "QuarvelTrash/MoveRecovery.h"
#include "QuarvelTrash/TrashMoveFixtures.h"

// What a move to the real Trash that was killed half-way leaves, and what
// the next review of the area makes of it, in homes of the tests' own.

namespace quarvel {
namespace {

using testing::CacheHome;
using testing::idle;

std::string trashList(const CacheHome& home) {
  return testing::trashList(home.home()).first;
}

// Runs the careful move of the plan's items in a child process that dies
// the moment `step` is reached.
void moveKilledAt(const CacheCleanupPlan& plan, const CacheHome& home, TrashMoveStep step) {
  const pid_t child = ::fork();
  if (child == 0) {
    const TrashMover mover(home.trash(), [step](TrashMoveStep reached) {
      if (reached == step) ::_exit(9);
    });
    CacheCleanup::execute(plan, idle, mover.itemMover(), home.moves());
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << status;
}

CacheCleanupBatchPlan review(const CacheHome& home, const std::string& path) {
  CacheCleanupEnvironment environment;
  return CacheCleanupBatch::prepare({home.row(path)}, StorageAreaKind::python, home.policy, idle,
                                    environment);
}

TEST(StrandedMove, AKillAtTheRenameIsNamedByTheNextReviewAndPutBackLeavesNoUnrestorableEntry) {
  CacheHome home;
  home.file(home.pip() + "/http/a/1", "one");
  home.file(home.pip() + "/wheels/pkg.whl", "wheel");
  const auto plan = home.prepare(home.pip());
  ASSERT_TRUE(plan.has_value()) << toString(plan.error());
  moveKilledAt(*plan, home, TrashMoveStep::trashInfoWritten);

  const auto staging = testing::stagingFoldersIn(home.pip());
  ASSERT_EQ(staging.size(), 1u);
  ASSERT_TRUE(testing::exists(staging.front() + "/http/a/1"));
  // The info file went first: the Trash lists an entry it cannot restore.
  ASSERT_NE(trashList(home).find(home.pip() + "/http"), std::string::npos) << trashList(home);

  const auto batch = review(home, home.pip());
  EXPECT_TRUE(batch.plans.empty());
  ASSERT_EQ(batch.blocked.size(), 1u);
  EXPECT_EQ(batch.blocked.front().reason, CacheCleanupError::recoveryFolder);
  EXPECT_EQ(batch.blocked.front().recoveryFolder, staging.front());
  EXPECT_EQ(batch.stranded.recoveryFolders, staging);
  EXPECT_TRUE(batch.stranded.leftovers.empty());
  // A review only reads: the info file stays until the move is dealt with.
  EXPECT_NE(trashList(home).find(home.pip() + "/http"), std::string::npos) << trashList(home);
  // The item itself is where the move left it.
  EXPECT_EQ(testing::readWhole(staging.front() + "/http/a/1"), "one");

  const MoveRecovery recovery(home.home() + "/moves", home.trash(), staging);
  ASSERT_TRUE(recovery.putBack(staging.front().substr(staging.front().size() - 36)));
  EXPECT_EQ(testing::readWhole(home.pip() + "/http/a/1"), "one");
  EXPECT_TRUE(testing::stagingFoldersIn(home.pip()).empty());
  EXPECT_EQ(trashList(home).find(home.pip() + "/http"), std::string::npos) << trashList(home);
  EXPECT_TRUE(testing::namesIn(home.trash() + "/info").empty());
}

TEST(StrandedMove, AStagingFolderTheReviewCannotProveReceiptOnlyBlocks) {
  struct Case {
    const char* what;
    std::vector<std::string> files;  // inside the staging folder
    bool blocks;
  };
  const std::vector<Case> cases = {
      {"receipt and item", {"RECUPERACION.json", "http/x"}, true},
      {"item without receipt", {"http"}, true},
      {"a file of another name", {"RECUPERACION.json", ".Quarvel-Writing-x/a"}, true},
      {"empty", {}, false},
      {"receipt alone", {"RECUPERACION.json"}, false},
      {"a receipt write cut short",
       {".Quarvel-Writing-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"},
       false},
  };
  for (const Case& c : cases) {
    CacheHome home;
    home.file(home.pip() + "/wheels/pkg.whl", "wheel");
    const std::string staging = home.pip() + "/.Quarvel-Trash-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
    home.make(staging);
    for (const auto& file : c.files) home.file(staging + "/" + file, "{}");
    const auto batch = review(home, home.pip());
    EXPECT_EQ(batch.stranded.blocks(), c.blocks) << c.what;
    EXPECT_EQ(batch.plans.empty(), c.blocks) << c.what;
    // One that holds nothing of the user's (its receipt, a receipt write
    // cut short, nothing) is a leftover: reported, never blocking.
    EXPECT_EQ(batch.stranded.leftovers,
              c.blocks ? std::vector<std::string>{} : std::vector<std::string>{staging})
        << c.what;
  }
}

// The Maven marker scan's staging folders reach the Java review this way.
TEST(StrandedMove, AStagingFolderFoundElsewhereInTheAreaTurnsEveryPlanIntoABlock) {
  const std::string folder =
      "/m2/repository/org/x/.Quarvel-Trash-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
  struct Case {
    const char* what;
    StrandedMoves found;
    bool blocks;
  };
  const std::vector<Case> cases = {
      {"recovery folder", {{folder}, {}}, true},
      {"leftover alone", {{}, {folder}}, false},
  };
  for (const Case& c : cases) {
    CacheHome home;
    home.file(home.pip() + "/wheels/pkg.whl", "wheel");
    auto batch = review(home, home.pip());
    ASSERT_EQ(batch.plans.size(), 1u) << c.what;
    CacheCleanupBatch::blockBeside(batch, c.found);
    EXPECT_EQ(batch.stranded, c.found) << c.what;
    EXPECT_EQ(batch.plans.empty(), c.blocks) << c.what;
    ASSERT_EQ(batch.blocked.size(), c.blocks ? 1u : 0u) << c.what;
    if (c.blocks) {
      EXPECT_EQ(batch.blocked.front().row.path, home.pip());
      EXPECT_EQ(batch.blocked.front().reason, CacheCleanupError::recoveryFolder);
      EXPECT_EQ(batch.blocked.front().recoveryFolder, folder);
    }
  }
}

TEST(StrandedMove, AMavenMarkerLeftInAStagingFolderWithholdsEveryMarker) {
  CacheHome home;
  const std::string version = home.home() + "/.m2/repository/org/x/1.0";
  home.file(version + "/x-1.0.jar.lastUpdated", "marker");
  home.file(home.home() + "/.m2/repository/org/y/2.0/y-2.0.pom.lastUpdated", "marker");
  const std::string staging =
      home.home() + "/.m2/repository/org/x/.Quarvel-Trash-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
  home.make(staging);
  home.file(staging + "/RECUPERACION.json", "{}");
  home.file(staging + "/1.0.pom.lastUpdated", "marker");

  CacheCleanupEnvironment environment;
  const auto inventory = MavenCacheMarkers::scan(home.home(), 100, 1000, 5, environment);
  EXPECT_EQ(inventory.stranded.recoveryFolders, std::vector<std::string>{staging});
  EXPECT_TRUE(inventory.markers.empty());
}

// A folder the search cannot list (here reached through a link) may hide a
// staging folder: the area is blocked, as not fully measured.
TEST(StrandedMove, AFolderTheSearchCannotListBlocksTheArea) {
  CacheHome home;
  home.file(home.home() + "/elsewhere/http/a/1", "one");
  home.make(home.home() + "/.cache");
  std::filesystem::create_symlink(home.home() + "/elsewhere", home.pip());
  const auto batch = review(home, home.pip());
  EXPECT_TRUE(batch.plans.empty());
  ASSERT_EQ(batch.blocked.size(), 1u);
  EXPECT_EQ(batch.blocked.front().reason, CacheCleanupError::incomplete);
  EXPECT_TRUE(batch.stranded.recoveryFolders.empty());
}

}  // namespace
}  // namespace quarvel
