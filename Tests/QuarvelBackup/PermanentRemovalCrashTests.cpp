#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ChildStatus.h"
#include "PermanentRemovalFixtures.h"
#include "QuarvelTrash/MoveRecovery.h"

// A deletion killed at each of its steps: every item is whole where it was,
// or in a staging folder whose receipt names a backup that holds all of it,
// or gone while such a backup exists. Never gone otherwise.

namespace quarvel {
namespace {

using testing::namesIn;
using testing::PermanentRemovalTest;


using Contents = std::map<std::string, std::string>;

class PermanentRemovalCrashTest : public PermanentRemovalTest {
 protected:
  // Whether the backup folder at `path` passes the whole-backup check and
  // holds the item `name` exactly as it was.
  bool holdsWhole(const std::string& path, const std::string& name, const Contents& item) const {
    return passesWholeCheck(path) && testing::treeOf(path + "/contents/" + name) == item;
  }

  void expectSafe(const std::string& name, const Contents& item, const std::string& stop) const {
    if (testing::exists(original(name))) {
      EXPECT_EQ(testing::treeOf(original(name)), item) << stop << ": " << name << " in place";
      return;
    }
    for (const std::string& staging : testing::stagingFoldersIn(documents())) {
      if (!testing::exists(staging + "/RECUPERACION.json")) continue;
      const auto receipt = testing::receiptIn(staging);
      if (receipt["originalName"] != name) continue;
      const std::string backup = receipt["backupPath"];
      EXPECT_TRUE(holdsWhole(backup, name, item)) << stop << ": " << name << " staged";
      // Whatever is left of it is unchanged.
      if (testing::exists(staging + "/" + name)) {
        for (const auto& [path, what] : testing::treeOf(staging + "/" + name)) {
          EXPECT_EQ(item.at(path), what) << stop << ": " << name << "/" << path;
        }
      }
      return;
    }
    bool backedUp = false;
    for (const std::string& folder : namesIn(drive)) {
      if (folder.starts_with(BackupManifest::folderPrefix)) {
        backedUp = backedUp || holdsWhole(drive + "/" + folder, name, item);
      }
    }
    EXPECT_TRUE(backedUp) << stop << ": " << name << " gone without a verified backup";
  }
};

TEST_F(PermanentRemovalCrashTest, AKilledDeletionLeavesEveryItemInPlaceStagedOrBackedUp) {
  std::vector<std::pair<std::string, int>> stops = {
      {"backup-working", 1}, {"backup-copied", 1}, {"backup-manifest", 1}, {"delete-verified", 1}};
  for (int item : {1, 2}) {
    for (const char* step : {"staging-created", "receipt-written", "staged", "before-mover",
                             "after-mover", "confirmed"}) {
      stops.emplace_back(step, item);
    }
  }
  // A's four entries and itself, then nota.txt.
  for (int removal = 1; removal <= 6; ++removal) stops.emplace_back("delete-entry", removal);

  for (const auto& [step, occurrence] : stops) {
    const std::string stop = step + "@" + std::to_string(occurrence);
    startAfresh();
    makeFolderA();
    const Contents folder = testing::treeOf(original("A"));
    const Contents file = testing::treeOf(original("nota.txt"));
    const int status = testing::runInChild([&] {
      const auto result = execute(testing::onStep(step, occurrence, [] { ::raise(SIGKILL); }));
      return result ? 0 : 1;
    });
    EXPECT_EQ(status, testing::killedChild) << stop;
    expectSafe("A", folder, stop);
    expectSafe("nota.txt", file, stop);
    EXPECT_EQ(testing::readWhole(outsideTarget), "outside") << stop;
  }
}

// A deletion killed while its item waits staged is in the move journal: the
// recovery list names it and Put back returns the item whole.
TEST_F(PermanentRemovalCrashTest, AKilledDeletionIsListedAndPutBackWhole) {
  for (const char* step : {"staged", "before-mover"}) {
    SCOPED_TRACE(step);
    startAfresh();
    makeFolderA();
    const std::string moves = home.path().native() + "/.local/share/Quarvel/Moves";
    environment.movesFolder = moves;
    const Contents folder = testing::treeOf(original("A"));
    const int status = testing::runInChild([&] {
      const auto result = execute(testing::onStep(step, 1, [] { ::raise(SIGKILL); }));
      return result ? 0 : 1;
    });
    ASSERT_EQ(status, testing::killedChild);
    const MoveRecovery recovery(moves, home.path().native() + "/.local/share/Trash");
    const auto listing = recovery.list();
    ASSERT_TRUE(listing);
    ASSERT_EQ(listing->moves.size(), 1u);
    EXPECT_EQ(listing->moves.front().area, MoveArea::deleteWithBackup);
    EXPECT_EQ(listing->moves.front().originalPath, original("A"));
    ASSERT_TRUE(recovery.putBack(listing->moves.front().id));
    EXPECT_EQ(testing::treeOf(original("A")), folder);
    EXPECT_TRUE(testing::stagingFoldersIn(documents()).empty());
    EXPECT_TRUE(namesIn(moves).empty());
  }
}

}  // namespace
}  // namespace quarvel
