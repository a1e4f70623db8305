/*
 * Checks where a scan stops or refuses to go: bad roots, foreign volumes, record, entry and time
 * limits, cancellation and mount points. The environment's functions stand in for the system. Two
 * tests use localVolume as a hook, because the scan asks it about one root after another,
 * application roots before the Cellar; on the second call they move the clock or cancel. The
 * results must keep what was found until then and mark the rest as unmeasured.
 */
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "InventoryFixtures.h"

namespace quarvel {
namespace {

using testing::bundle;

// Each root ends in exactly one of the three counts. A dot component and a trailing slash are
// accepted, but a relative path or a .. component is refused, even where it would lead to the real
// folder.
TEST(InventoryBudget, RootsAreRefusedMissingOrRead) {
  testing::TemporaryFolder tree;
  tree.folder("real/Applications");
  tree.link(tree / "real", "linked");
  const struct {
    // A std::string, because the last row has a zero byte in the middle. As a C string it would
    // end at "real", an existing folder, and the root would seem valid.
    std::string root;
    std::int64_t read, missing, omitted;
  } cases[] = {
      {tree / "real/Applications", 1, 0, 0},
      {tree / "real/./Applications/", 1, 0, 0},
      {"relative/Applications", 0, 0, 1},
      {tree / "real/../real/Applications", 0, 0, 1},
      {tree / "absent", 0, 1, 0},
      // A link in any component of a root is never followed.
      {tree / "linked/Applications", 0, 0, 1},
      {std::string(tree / "real") + std::string("\0x", 2), 0, 0, 1},
  };
  for (const auto& item : cases) {
    auto options = testing::noRoots();
    options.appRoots = {item.root};
    const auto result = testing::scan(options);
    EXPECT_EQ(result.rootsRead, item.read) << item.root;
    EXPECT_EQ(result.missingRoots, item.missing) << item.root;
    EXPECT_EQ(result.omissions, item.omitted) << item.root;
  }
}

TEST(InventoryBudget, RootsOnVolumesThatAreNotLocalAreOmitted) {
  testing::TemporaryFolder tree;
  bundle(tree, "Applications/A.app", {});
  ApplicationInventoryEnvironment environment;
  // The folder exists and holds a bundle, so this answer alone must keep the root from being read.
  // The root counts as omitted, not as missing.
  environment.localVolume = [](int) -> SystemResult<bool> { return false; };
  auto options = testing::noRoots();
  options.appRoots = {tree / "Applications"};
  const auto result = testing::scan(options, environment);
  EXPECT_TRUE(result.applications.empty());
  EXPECT_EQ(result.omissions, 1);
  EXPECT_EQ(result.rootsRead, 0);
}

TEST(InventoryBudget, OptionsAreClamped) {
  ApplicationInventoryOptions options({}, {}, {});
  const struct {
    // Values are brought into 1 to 2000 items, 1 to 250,000 entries and 0.01 to 30 seconds: 0
    // items becomes 1 and 5000 becomes 2000. NaN compares false with any bound, so it has its own
    // row and must give the shortest time.
    std::int64_t items, entries;
    double seconds;
    std::int64_t itemLimit, entryLimit;
    double budget;
  } cases[] = {
      {800, 100'000, 12.0, 800, 100'000, 12.0},
      {0, -5, 0, 1, 1, 0.01},
      {5000, 1'000'000, 90, 2000, 250'000, 30},
      {10, 10, std::nan(""), 10, 10, 0.01},
  };
  // One options object serves all rows, which works because each row sets all three inputs.
  for (const auto& item : cases) {
    options.maxItems = item.items;
    options.maxEntries = item.entries;
    options.seconds = item.seconds;
    EXPECT_EQ(options.itemLimit(), item.itemLimit);
    EXPECT_EQ(options.entryLimit(), item.entryLimit);
    EXPECT_EQ(options.secondsBudget(), item.budget);
  }
}

TEST(InventoryBudget, RecordAndEntryLimitsStopTheReading) {
  testing::TemporaryFolder tree;
  for (const char* name : {"A", "B", "C"}) bundle(tree, std::string("Apps/") + name + ".app", {});
  auto options = testing::noRoots();
  options.appRoots = {tree / "Apps"};
  // Three bundles against a limit of two: the third is dropped and the result is marked as
  // limited.
  options.maxItems = 2;
  auto result = testing::scan(options);
  EXPECT_EQ(testing::names(result), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(result.limited);
  // A reading cut short cannot vouch for the Homebrew association, so no record may claim it.
  for (const auto& record : result.applications) EXPECT_FALSE(record.homebrewAssociationChecked);

  // Listing the root takes three entries; the first size walk lists the
  // last one and stops before it measures anything, and the others never
  // start.
  options.maxItems = 800;
  options.maxEntries = 4;
  result = testing::scan(options);
  EXPECT_TRUE(result.limited);
  EXPECT_EQ(testing::names(result), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_FALSE(result.applications[0].logicalBytes.has_value());
  // Without a size, this flag tells two cases apart: true means that the walk began and was cut
  // off, false that it never began.
  EXPECT_TRUE(result.applications[0].sizeLimited);
  for (const auto& record : {result.applications[1], result.applications[2]}) {
    EXPECT_FALSE(record.logicalBytes.has_value());
    EXPECT_FALSE(record.sizeLimited);
  }
  // Too few entries to list the root: nothing at all.
  options.maxEntries = 3;
  result = testing::scan(options);
  EXPECT_TRUE(result.limited);
  EXPECT_TRUE(result.applications.empty());
}

// The deadline passes while the Cellar is read: the Cellar stops, and no
// size is measured.
TEST(InventoryBudget, DeadlineDuringHomebrewLeavesEverySizeUnmeasured) {
  testing::TemporaryFolder tree;
  bundle(tree, "Applications/A.app", {});
  tree.file("Cellar/jq/1.7/INSTALL_RECEIPT.json", "{}");
  // Starts at the clock's zero point and moves only when the test moves it, so the elapsed time
  // can be compared exactly with 13.0.
  auto now = std::make_shared<std::chrono::steady_clock::time_point>();
  ApplicationInventoryEnvironment environment;
  environment.clock = [now] { return *now; };
  int roots = 0;
  environment.localVolume = [&](int) -> SystemResult<bool> {
    // The first call is for the application root, the second for the Cellar. The jump must be
    // longer than the time the options allow, or the scan would not be limited. Returning true
    // afterwards leaves the deadline as the only reason to stop.
    if (++roots == 2) *now += std::chrono::seconds(13);
    return true;
  };
  auto options = testing::noRoots();
  options.appRoots = {tree / "Applications"};
  options.cellarRoots = {tree / "Cellar"};
  const auto result = testing::scan(options, environment);
  EXPECT_TRUE(result.limited);
  // The bundle found before the deadline stays, while the formula must not appear although its
  // receipt is valid.
  EXPECT_EQ(testing::names(result), std::vector<std::string>{"A"});
  EXPECT_FALSE(result.applications[0].logicalBytes.has_value());
  EXPECT_FALSE(result.applications[0].sizeLimited);
  EXPECT_EQ(result.elapsed, 13.0);
}

TEST(InventoryBudget, CancellationEndsTheReadingWithWhatItFound) {
  testing::TemporaryFolder tree;
  bundle(tree, "Applications/A.app", {});
  tree.file("Cellar/jq/1.7/INSTALL_RECEIPT.json", "{}");
  DiagnosticCancellation cancellation;
  ApplicationInventoryEnvironment environment;
  int roots = 0;
  environment.localVolume = [&](int) -> SystemResult<bool> {
    // Cancels once the application root has been read and the Cellar is about to be. The answer is
    // still true, so the missing formula is due to the cancellation and not to the volume.
    if (++roots == 2) cancellation.cancel();
    return true;
  };
  auto options = testing::noRoots();
  options.appRoots = {tree / "Applications"};
  options.cellarRoots = {tree / "Cellar"};
  // Built directly, so that the scan uses the same cancellation object the hook above sets. The
  // empty first argument means no last-use reader.
  const auto result = ApplicationInventory({}, environment).scan(options, cancellation);
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(testing::names(result), std::vector<std::string>{"A"});
  EXPECT_FALSE(result.applications[0].homebrewAssociationChecked);
  // The size phase sees the cancellation and stops.
  EXPECT_TRUE(result.limited);
  EXPECT_FALSE(result.applications[0].logicalBytes.has_value());
}

// A folder mounted inside a root is neither searched nor measured: a tmpfs,
// or a bind mount of folders of the same file system (same device number).
TEST(InventoryBudget, MountPointsAreNotCrossed) {
  // The two kinds need separate runs: a tmpfs has its own device number, a bind mount of the same
  // file system does not.
  for (const bool bind : {false, true}) {
    SCOPED_TRACE(bind ? "bind mount" : "tmpfs");
    testing::TemporaryFolder tree;
    bundle(tree, "Applications/Outer.app", {});
    // Both mount points must exist before the mounts are made: this one tests the size walk, the
    // next one the search.
    tree.folder("Applications/Outer.app/Mounted");
    tree.folder("Applications/Mounted");
    tree.file("outside/big/big", std::string(5000, 'b'));
    bundle(tree, "outside/apps/Inner.app", {});
    // The callback reports through its return value: 11 for a failed mount, 12 for wrong names, 13
    // for the omission count, 14 for the size, and 0 when all is well.
    const int status = testing::runInPrivateMounts([&] {
      const std::pair<const char*, const char*> mounts[] = {
          {"outside/big", "Applications/Outer.app/Mounted"},
          {"outside/apps", "Applications/Mounted"}};
      for (const auto& [source, target] : mounts) {
        if (!testing::mountForTest(bind ? (tree / source).native() : "", tree / target)) return 11;
      }
      // A new tmpfs is empty and hides what lay below it, so its content is written after
      // mounting. A bind mount already shows the files from outside.
      if (!bind) {
        tree.file("Applications/Outer.app/Mounted/big", std::string(5000, 'b'));
        bundle(tree, "Applications/Mounted/Inner.app", {});
      }
      auto options = testing::noRoots();
      options.appRoots = {tree / "Applications"};
      const auto result = testing::scan(options);
      if (testing::names(result) != std::vector<std::string>{"Outer"}) return 12;
      // Only the mount point met by the search is an omission. The one inside Outer.app shows up
      // as a limited size instead.
      if (result.omissions != 1) return 13;
      const auto& outer = result.applications[0];
      // Counting the mounted file would add 5000 bytes, so any smaller total shows that it was
      // left out. A missing total becomes -1 and passes too.
      return outer.sizeLimited && outer.logicalBytes.value_or(-1) < 5000 ? 0 : 14;
    });
    EXPECT_EQ(status, 0);
  }
}

}  // namespace
}  // namespace quarvel
