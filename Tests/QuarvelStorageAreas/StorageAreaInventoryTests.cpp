/*
 * Exercises storage scans on real files in a temporary home and compares the rows, location states
 * and counters of the resulting report. Most tests share a fixture: they lay out files, adjust the
 * options or environment, then scan, and small helpers reduce the report to comparable values. A
 * fake clock moves by a set amount per read and can run a hook, so that timeouts, cancellation and
 * changes during a walk happen at a chosen read. The mount test stands apart, building its own
 * tree and environment for a scan that reports back as text.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "QuarvelStorageAreas/StorageAreaInventory.h"
#include "QuarvelStorageAreas/StorageAreaRead.h"
#include "QuarvelSystem/FileSystem.h"
#include "Support/MountedTree.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using State = StorageReadState;

// Builds the "device:inode" text that a row's observedIdentity is compared with. lstat describes a
// link itself rather than its target, and a failed call is recorded while the test goes on.
std::string identityOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return std::to_string(static_cast<std::uint64_t>(status.st_dev)) + ":" +
         std::to_string(static_cast<std::uint64_t>(status.st_ino));
}

// Changing the owner to another user needs root. On failure ASSERT_EQ returns from this helper
// alone, so the calling test is marked failed but keeps running.
void chownToOtherUser(const std::string& path) {
  ASSERT_EQ(::lchown(path.c_str(), testing::otherUser, testing::otherUser), 0) << path;
}

// A sandbox home laid out as a Mac's (the default) or as this system's, with
// a clock that tests can advance or hook.
class StorageAreaInventoryTest : public ::testing::Test {
 protected:
  StorageAreaInventoryTest()
      : home(sandbox.folder("home")), temporary(sandbox.folder("tmp")), options(home, temporary) {
    // The Mac layout is fixed here so that the expected paths do not depend on the system running
    // the tests; the empty Environment keeps the real one's variables out.
    environment.locations = [](const std::string& home) {
      return PlatformLocations::forMacOS(home, Environment(), ::geteuid());
    };
    // The count goes up before the hook runs, so the first read is number 1. With step 0 the time
    // stands still and no time budget can run out; with step 1, read 300 returns 300 milliseconds.
    environment.clock = [this] {
      ++clockReads;
      if (onClock) onClock(clockReads);
      return std::chrono::steady_clock::time_point(std::chrono::milliseconds(clockReads * step));
    };
  }

  // The content is exactly size bytes long, so the byte counts expected in the tests are sums of
  // these arguments.
  std::string file(const std::string& relative, std::size_t size) {
    return sandbox.file("home/" + relative, std::string(size, 'q'));
  }
  std::string folder(const std::string& relative) { return sandbox.folder("home/" + relative); }

  // A new inventory is built from the environment and options as they stand at the call, so a test
  // may change them between scans. The cancellation and the clock count carry over from one scan
  // to the next.
  StorageAreaReport scan(StorageAreaKind kind) {
    return StorageAreaInventory(environment).scan(kind, options, cancellation);
  }

  // The order of these members matters: sandbox must exist before home and temporary, whose
  // initializers create folders in it, and both must exist before options, which is built from
  // them.
  testing::TemporaryFolder sandbox;
  std::string home;
  std::string temporary;
  StorageAreaOptions options;
  StorageAreaEnvironment environment;
  DiagnosticCancellation cancellation;
  std::int64_t clockReads = 0;
  std::int64_t step = 0;  // milliseconds the clock moves per read
  // Runs inside the clock read, on the scan's own call path, so a test can cancel or alter the
  // tree at a fixed point of the scan without a second thread.
  std::function<void(std::int64_t)> onClock;
};

// The part of a report row that most tests compare. An empty bytes value means the item was not
// measured, which differs from a measured 0.
struct InventoryRow {
  std::string name;
  std::optional<std::int64_t> bytes;
  // The share of bytes that this row adds to the report's total; it is smaller than bytes when a
  // file was already credited to another row.
  std::optional<std::int64_t> contribution;
  State state;
  bool operator==(const InventoryRow&) const = default;
};

// Keeps the report's order, so comparing the result also checks how the rows were sorted.
std::vector<InventoryRow> inventoryRows(const StorageAreaReport& report) {
  std::vector<InventoryRow> views;
  for (const auto& row : report.rows) {
    views.push_back({row.name, row.bytes, row.contributionBytes, row.state});
  }
  return views;
}

std::vector<std::pair<std::string, State>> locationStates(const StorageAreaReport& report) {
  std::vector<std::pair<std::string, State>> views;
  for (const auto& location : report.locations) views.emplace_back(location.label, location.state);
  return views;
}

// GoogleTest finds this by its name and argument type and uses it to show rows in failure
// messages; a dash stands for an empty value.
void PrintTo(const InventoryRow& row, std::ostream* out) {
  *out << row.name << " " << (row.bytes ? std::to_string(*row.bytes) : "-") << "/"
       << (row.contribution ? std::to_string(*row.contribution) : "-") << " "
       << toString(row.state);
}

TEST_F(StorageAreaInventoryTest, TrashRowsPerTopLevelItemWithoutFollowingLinks) {
  const std::string trash = folder(".Trash");
  const std::string single = file(".Trash/notes.txt", 10);
  file(".Trash/project/a.bin", 100);
  file(".Trash/project/sub/b.bin", 50);
  // A second name for a.bin within the same item: it counts as an entry, but its 100 bytes are not
  // added again, so project is 100 + 50 = 150.
  ASSERT_EQ(::link((trash + "/project/a.bin").c_str(), (trash + "/project/sub/a-again").c_str()),
            0);
  // The link's target is itself in the Trash, so following it would report the 10 bytes of
  // notes.txt under a second row.
  sandbox.link(single, "home/.Trash/shortcut");
  file(".Trash/old/kept.bin", 7);
  file("outside/big.bin", 5000);
  // Following this link would add 5000 bytes to old. It is left out instead, which keeps the row
  // at 7 bytes and turns it partial.
  sandbox.link(home + "/outside", "home/.Trash/old/inner-link");

  auto report = scan(StorageAreaKind::trash);

  // Measured rows come largest first, and the link, which has no size, comes last.
  EXPECT_EQ(inventoryRows(report), (std::vector<InventoryRow>{
                                  {"project", 150, 150, State::complete},
                                  {"notes.txt", 10, 10, State::complete},
                                  {"old", 7, 7, State::partial},
                                  {"shortcut", std::nullopt, std::nullopt, State::unavailable},
                              }));
  const auto& notes = report.rows[1];
  EXPECT_EQ(notes.path, trash + "/notes.txt");
  EXPECT_EQ(notes.id, notes.path);
  EXPECT_EQ(notes.owner, "User Trash");
  EXPECT_EQ(notes.entries, 0);
  EXPECT_EQ(notes.observedIdentity, identityOf(single));
  EXPECT_EQ(report.rows[0].entries, 4);  // a.bin, sub, b.bin, a-again
  EXPECT_EQ(report.rows[3].entries, 0);
  EXPECT_FALSE(report.rows[3].observedIdentity);
  EXPECT_EQ(report.omissions, 2);  // the top-level link and the inner one
  EXPECT_EQ(locationStates(report),
            (decltype(locationStates(report)){{"User Trash", State::partial}}));
  EXPECT_EQ(report.locations[0].id, trash);
  // 150 + 10 + 7, with nothing added for the unmeasured link.
  EXPECT_EQ(report.observedBytes(), 167);
  EXPECT_FALSE(report.limited);
  EXPECT_FALSE(report.cancelled);
  EXPECT_EQ(report.entries, 4 + 4 + 2);  // Trash listing, project, old
}

TEST_F(StorageAreaInventoryTest, TrashLocationStates) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    State state;
    // The total is empty when the Trash could not be read or is missing, but 0 when it was read
    // and found empty.
    std::optional<std::int64_t> observed;
  };
  const Case cases[] = {
      {"absent", [] {}, State::missing, std::nullopt},
      {"empty", [&] { folder(".Trash"); }, State::complete, 0},
      {"a link", [&] { sandbox.link(folder("elsewhere"), "home/.Trash"); }, State::unavailable,
       std::nullopt},
      {"a file", [&] { file(".Trash", 3); }, State::unavailable, std::nullopt},
      {"another owner", [&] { chownToOtherUser(folder(".Trash")); }, State::unavailable,
       std::nullopt},
      {"a link above it",
       [&] {
         // The home itself becomes a link, and .Trash is then created through it. The Trash is a
         // real folder here, yet a link higher in its path is enough to make it unavailable.
         std::filesystem::rename(home, sandbox / "real-home");
         sandbox.link(sandbox / "real-home", "home");
         folder(".Trash");
       },
       State::unavailable, std::nullopt},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh, empty home, since the earlier ones leave a link, a file or a
    // folder of another owner in the place of .Trash.
    std::filesystem::remove_all(home);
    std::filesystem::create_directory(home);
    c.arrange();
    auto report = scan(StorageAreaKind::trash);
    EXPECT_TRUE(report.rows.empty()) << c.name;
    ASSERT_EQ(report.locations.size(), 1u) << c.name;
    EXPECT_EQ(report.locations[0].state, c.state) << c.name;
    EXPECT_EQ(report.observedBytes(), c.observed) << c.name;
    std::filesystem::remove_all(home);
    // When home is a link, remove_all deletes the link and not its target, so the renamed folder
    // has to be removed on its own.
    std::filesystem::remove_all(sandbox / "real-home");
  }
}

TEST_F(StorageAreaInventoryTest, ItemsOfAnotherOwnerAreNotMeasured) {
  chownToOtherUser(file(".Trash/theirs.bin", 40));
  chownToOtherUser(file(".Trash/mixed/theirs.bin", 30));
  file(".Trash/mixed/mine.bin", 20);

  auto report = scan(StorageAreaKind::trash);

  // A foreign file at the top level gets a row without a size, while one inside a folder gets no
  // row and turns that folder's row partial at the 20 bytes that were measured. Each counts as one
  // omission.
  EXPECT_EQ(inventoryRows(report), (std::vector<InventoryRow>{
                                  {"mixed", 20, 20, State::partial},
                                  {"theirs.bin", std::nullopt, std::nullopt, State::unavailable},
                              }));
  EXPECT_EQ(report.omissions, 2);
}

TEST_F(StorageAreaInventoryTest, EqualSizesKeepFinderOrderAndUnmeasuredRowsComeLast) {
  for (const char* name : {"Profile 10", "Profile 2", "Default", "Profile 1", "empty"}) {
    // Equal sizes of 5 bytes leave the order to the names; "empty" is measured at 0 bytes, so it
    // sorts after them but still before the unmeasured link and pipe.
    file(std::string(".Trash/") + name, std::string(name) == "empty" ? 0 : 5);
  }
  sandbox.link("/", "home/.Trash/a-link");
  ::mkfifo((home + "/.Trash/b-pipe").c_str(), 0600);

  auto report = scan(StorageAreaKind::trash);

  std::vector<std::string> names;
  for (const auto& row : report.rows) names.push_back(row.name);
  // Numbers within names compare by value, which puts Profile 2 before Profile 10; plain text
  // order would reverse them.
  EXPECT_EQ(names, (std::vector<std::string>{"Default", "Profile 1", "Profile 2", "Profile 10",
                                             "empty", "a-link", "b-pipe"}));
}

TEST_F(StorageAreaInventoryTest, AFileReachedByTwoRowsCountsOnceInTheTotal) {
  const std::string first = file(".Trash/one/shared.bin", 100);
  // This second name lies within the same row, and the next one in another row, so the test covers
  // repeats both inside a row and across rows.
  ASSERT_EQ(::link(first.c_str(), (folder(".Trash/one/sub") + "/shared-again").c_str()), 0);
  ASSERT_EQ(::link(first.c_str(), (folder(".Trash/two") + "/shared.bin").c_str()), 0);
  file(".Trash/two/own.bin", 3);

  auto report = scan(StorageAreaKind::trash);

  // Row "two" measures 100 + 3 = 103 bytes but contributes 3, as the shared 100 are credited to
  // "one". Sorting goes by bytes, not by contribution, and the contributions add up to the total
  // of 103.
  EXPECT_EQ(inventoryRows(report), (std::vector<InventoryRow>{{"two", 103, 3, State::complete},
                                                    {"one", 100, 100, State::complete}}));
  EXPECT_EQ(report.observedBytes(), 103);
}

// The temporary folder may lie inside the caches folder or hold it; either
// way every file reached by two rows counts once in the total.
TEST_F(StorageAreaInventoryTest, OverlappingLocationsCountEachFileOnce) {
  struct Case {
    const char* name;
    std::string temporaryRoot;
    std::int64_t total;
  };
  // The sizes are distinct powers of ten, so each digit of the total shows whether a file was
  // counted once, twice or not at all: 1 + 10 + 100 + 1000 = 1111, and other.bin makes it 11111.
  file("Library/Caches/loose.bin", 1);
  file("Library/Caches/app/data.bin", 10);
  file("Library/Caches/app/deep/more.bin", 100);
  const std::string linked = file("Library/Caches/app/twice.bin", 1000);
  ASSERT_EQ(::link(linked.c_str(), (home + "/Library/Caches/app/deep/twice-again").c_str()), 0);
  file("Library/other.bin", 10000);
  const Case cases[] = {
      {"temporary inside caches", home + "/Library/Caches/app", 1111},
      {"temporary holding caches", home + "/Library", 11111},
  };
  for (const auto& c : cases) {
    options.temporaryRoot = c.temporaryRoot;
    auto report = scan(StorageAreaKind::temporary);
    EXPECT_EQ(report.observedBytes(), c.total) << c.name;
    std::int64_t bytes = 0;
    for (const auto& row : report.rows) bytes += row.bytes.value_or(0);
    EXPECT_GT(bytes, c.total) << c.name;  // both rows measured the shared files
    EXPECT_EQ(report.omissions, 0) << c.name;
  }
}

TEST_F(StorageAreaInventoryTest, CachesAndTemporaryFilesLeaveBrowserFoldersOut) {
  // Each of these folders holds 1000 bytes, so one that slipped through would head the rows. They
  // raise the exclusions count to 3 and leave the location complete.
  for (const char* name : {"Google", "BraveSoftware", "com.apple.Safari"}) {
    file(std::string("Library/Caches/") + name + "/data", 1000);
  }
  file("Library/Caches/com.example.app/cache.db", 64);
  sandbox.file("tmp/session.log", std::string(8, 'x'));

  auto report = scan(StorageAreaKind::temporary);

  EXPECT_EQ(inventoryRows(report), (std::vector<InventoryRow>{{"com.example.app", 64, 64, State::complete},
                                                    {"session.log", 8, 8, State::complete}}));
  EXPECT_EQ(report.rows[0].owner, "User caches");
  EXPECT_EQ(report.rows[1].owner, "User temporary files");
  EXPECT_EQ(report.rows[1].path, temporary + "/session.log");
  EXPECT_EQ(report.exclusions, 3);
  EXPECT_EQ(locationStates(report),
            (decltype(locationStates(report)){{"User caches", State::complete},
                                             {"User temporary files", State::complete}}));
  EXPECT_EQ(report.locations[0].id, home + "/Library/Caches");
  EXPECT_EQ(report.locations[1].id, temporary);
}

TEST_F(StorageAreaInventoryTest, AFolderReachedTwiceIsReadOnce) {
  file("Library/Caches/item", 10);
  // The same folder as the caches under another spelling, so comparing the two paths as text would
  // not reveal the repeat.
  options.temporaryRoot = home + "/Library/Caches/.";

  auto report = scan(StorageAreaKind::temporary);

  EXPECT_EQ(inventoryRows(report), (std::vector<InventoryRow>{{"item", 10, 10, State::complete}}));
  // The second visit counts as one exclusion and its location is marked as not read, while the
  // location's id keeps the spelling it was given.
  EXPECT_EQ(report.exclusions, 1);
  EXPECT_EQ(locationStates(report),
            (decltype(locationStates(report)){{"User caches", State::complete},
                                             {"User temporary files", State::notRead}}));
  EXPECT_EQ(report.locations[1].id, home + "/Library/Caches/.");
}

TEST_F(StorageAreaInventoryTest, ThisSystemsLayout) {
  environment.locations = [](const std::string& home) {
    return PlatformLocations::forLinux(home, Environment(), ::geteuid());
  };
  file(".local/share/Trash/files/old.txt", 12);
  // Lies next to the files folder and must not show up, because the location is files itself and
  // not the Trash folder around it.
  file(".local/share/Trash/info/old.txt.trashinfo", 50);
  // Must stay unseen as well: under this layout the .Trash folder in the home is not the user's
  // Trash.
  file(".Trash/mac-style", 99);
  for (const char* name : {"google-chrome", "BraveSoftware"}) {
    file(std::string(".cache/") + name + "/data", 1000);
  }
  file(".cache/pip/http-v2/x", 5);
  file(".cache/fontconfig/f", 4);
  file(".gradle/caches/build-cache-1/entry", 3);

  auto trash = scan(StorageAreaKind::trash);
  EXPECT_EQ(inventoryRows(trash), (std::vector<InventoryRow>{{"old.txt", 12, 12, State::complete}}));
  EXPECT_EQ(trash.locations[0].id, home + "/.local/share/Trash/files");

  auto temporaryReport = scan(StorageAreaKind::temporary);
  EXPECT_EQ(inventoryRows(temporaryReport),
            (std::vector<InventoryRow>{{"pip", 5, 5, State::complete},
                                  {"fontconfig", 4, 4, State::complete}}));
  // One exclusion for each of the two browser folders; the pip cache stays in the temporary scan
  // and is also reported by the Python scan below.
  EXPECT_EQ(temporaryReport.exclusions, 2);
  EXPECT_EQ(temporaryReport.locations[0].id, home + "/.cache");

  auto python = scan(StorageAreaKind::python);
  EXPECT_EQ(inventoryRows(python), (std::vector<InventoryRow>{{"pip", 5, 5, State::complete}}));
  EXPECT_EQ(python.rows[0].path, home + "/.cache/pip");

  auto java = scan(StorageAreaKind::java);
  EXPECT_EQ(inventoryRows(java), (std::vector<InventoryRow>{{"build-cache-1", 3, 3, State::complete}}));
}

TEST_F(StorageAreaInventoryTest, PipCaches) {
  file("Library/Caches/pip/http/a", 30);
  file("Library/Caches/pip/wheels/b", 20);
  // Not a cleanup candidate: the cleanup scans list http and wheels alone, while the whole folder
  // measures 30 + 20 + 1 = 51 bytes. Leaving it out is no omission.
  file("Library/Caches/pip/selfcheck/c", 1);
  struct Case {
    StorageAreaKind kind;
    bool cleanupOnly;
    const char* label;
    std::vector<InventoryRow> rows;
    const char* owner;
  };
  const Case cases[] = {
      {StorageAreaKind::temporary,
       true,
       "Python package caches",
       {{"http", 30, 30, State::complete}, {"wheels", 20, 20, State::complete}},
       "Python"},
      {StorageAreaKind::python,
       true,
       "pip cache",
       {{"http", 30, 30, State::complete}, {"wheels", 20, 20, State::complete}},
       "Python"},
      {StorageAreaKind::python,
       false,
       "pip cache",
       {{"pip", 51, 51, State::complete}},
       "pip cache"},
  };
  for (const auto& c : cases) {
    // Both switches are set together, so the same loop serves the temporary scan and the Python
    // scan.
    options.temporaryCleanupOnly = options.cleanupCandidatesOnly = c.cleanupOnly;
    auto report = scan(c.kind);
    EXPECT_EQ(inventoryRows(report), c.rows) << c.label;
    EXPECT_EQ(report.rows[0].owner, c.owner) << c.label;
    EXPECT_EQ(locationStates(report), (decltype(locationStates(report)){{c.label, State::complete}}));
    EXPECT_EQ(report.omissions, 0);
  }
  // Relies on the loop's last case having left both switches off, so that the pip folder is one
  // row instead of its parts.
  auto whole = scan(StorageAreaKind::python);
  EXPECT_EQ(whole.rows[0].path, home + "/Library/Caches/pip");
  EXPECT_EQ(whole.rows[0].observedIdentity, identityOf(home + "/Library/Caches/pip"));
}

TEST_F(StorageAreaInventoryTest, ALinkInPlaceOfTheCacheFolderIsNotFollowed) {
  file("elsewhere/http/a", 30);
  folder("Library/Caches");
  sandbox.link(home + "/elsewhere", "home/Library/Caches/pip");
  // Both ways of reading the cache, as one row and as separate candidates, must refuse the link
  // and report no total rather than 0.
  for (bool cleanupOnly : {false, true}) {
    options.cleanupCandidatesOnly = cleanupOnly;
    auto report = scan(StorageAreaKind::python);
    EXPECT_TRUE(report.rows.empty());
    EXPECT_EQ(locationStates(report),
              (decltype(locationStates(report)){{"pip cache", State::unavailable}}));
    EXPECT_FALSE(report.observedBytes());
  }
}

TEST_F(StorageAreaInventoryTest, GradleCandidates) {
  for (const char* version : {"8.5", "8.10"}) {
    file(std::string(".gradle/caches/") + version + "/generated-gradle-jars/gradle-api.jar", 10);
    // Sits beside the generated jars; its 500 bytes would break the size check of 10 if the whole
    // version folder were measured.
    file(std::string(".gradle/caches/") + version + "/other/x", 500);
  }
  // A version folder without generated jars yields no row and no omission, and jdks below is not a
  // version name at all.
  file(".gradle/caches/7.0/other/x", 10);
  file(".gradle/caches/jdks/jdk/lib", 900);
  file(".gradle/caches/modules-2/files-2.1/lib.jar", 10);
  file(".gradle/caches/build-cache-1/entry", 10);
  const std::string caches = home + "/.gradle/caches";

  for (bool cleanupOnly : {false, true}) {
    options.cleanupCandidatesOnly = cleanupOnly;
    auto report = scan(StorageAreaKind::java);
    std::vector<std::string> paths;
    for (const auto& row : report.rows) {
      paths.push_back(row.path);
      EXPECT_EQ(row.owner, "Gradle");
      EXPECT_EQ(row.bytes, 10);
    }
    // The rows all have 10 bytes, so size cannot order them; 8.5 comes before 8.10 because the
    // numbers compare by value.
    std::vector<std::string> expected = {caches + "/build-cache-1",
                                         caches + "/8.5/generated-gradle-jars",
                                         caches + "/8.10/generated-gradle-jars"};
    // The downloaded modules are reported in the full read but are not offered as a cleanup
    // candidate.
    if (!cleanupOnly) expected.push_back(caches + "/modules-2");
    EXPECT_EQ(paths, expected);
    EXPECT_EQ(report.rows[1].name, "generated-gradle-jars");
    EXPECT_EQ(report.omissions, 0);
    EXPECT_EQ(locationStates(report),
              (decltype(locationStates(report)){{"Gradle", State::complete}}));
  }
}

TEST_F(StorageAreaInventoryTest, EntryAndRowBudgets) {
  file(".Trash/a", 1);
  file(".Trash/b", 2);
  file(".Trash/c", 3);

  // Listing the Trash uses up the single entry, which leaves none for measuring the item, so its
  // row is partial and has no size.
  options.maxEntries = 1;
  auto entries = scan(StorageAreaKind::trash);
  // The listing takes the folder's first name, whichever that is, and stops.
  ASSERT_EQ(entries.rows.size(), 1u);
  EXPECT_EQ(entries.rows[0].state, State::partial);
  EXPECT_FALSE(entries.rows[0].bytes);
  EXPECT_TRUE(entries.limited);
  EXPECT_EQ(entries.entries, 1);
  EXPECT_EQ(locationStates(entries),
            (decltype(locationStates(entries)){{"User Trash", State::partial}}));

  // Raised well above the three files, so that the row limit is the one that takes effect.
  options.maxEntries = 80'000;
  options.maxRows = 2;
  auto rows = scan(StorageAreaKind::trash);
  // The limit applies before the rows are sorted by size: a and b are kept in name order and c is
  // dropped, although its 3 bytes make it the largest.
  EXPECT_EQ(inventoryRows(rows),
            (std::vector<InventoryRow>{{"b", 2, 2, State::complete}, {"a", 1, 1, State::complete}}));
  EXPECT_TRUE(rows.limited);
}

TEST_F(StorageAreaInventoryTest, TimeBudgetStopsTheWalkAndLeavesLaterLocationsUnread) {
  for (int index = 0; index < 200; ++index) {
    file("Library/Caches/big/f" + std::to_string(index), 1);
  }
  file("Library/Caches/zzz/f", 1);
  sandbox.file("tmp/t", "t");
  step = 1;
  options.seconds = 0.3;  // 300 reads of the clock: the listing of "big" and part of its walk

  auto report = scan(StorageAreaKind::temporary);

  ASSERT_EQ(report.rows.size(), 1u);
  EXPECT_EQ(report.rows[0].name, "big");
  EXPECT_EQ(report.rows[0].state, State::partial);
  // Some of the 200 one-byte files were measured before time ran out, and that partial sum is kept
  // in the row.
  EXPECT_GT(*report.rows[0].bytes, 0);
  EXPECT_LT(*report.rows[0].bytes, 200);
  EXPECT_TRUE(report.limited);
  EXPECT_FALSE(report.cancelled);
  EXPECT_EQ(locationStates(report),
            (decltype(locationStates(report)){{"User caches", State::partial},
                                             {"User temporary files", State::notRead}}));
  // What the time budget left unread is shown by the limited flag and the states, not counted as
  // an omission.
  EXPECT_EQ(report.omissions, 0);
  EXPECT_NEAR(report.elapsed, 0.3, 0.01);
}

TEST_F(StorageAreaInventoryTest, CancelledBeforeTheRead) {
  file(".Trash/a", 1);
  file("Library/Caches/pip/http/a", 1);
  cancellation.cancel();

  auto trash = scan(StorageAreaKind::trash);
  EXPECT_TRUE(trash.rows.empty());
  // Nothing was listed, so the location is marked as not read, and the entries count stays 0.
  EXPECT_EQ(locationStates(trash), (decltype(locationStates(trash)){{"User Trash", State::notRead}}));
  EXPECT_TRUE(trash.cancelled);
  EXPECT_FALSE(trash.limited);
  EXPECT_EQ(trash.entries, 0);

  // The whole pip folder is opened, then its row is made without measuring;
  // it still carries the folder's name.
  auto pip = scan(StorageAreaKind::python);
  EXPECT_EQ(inventoryRows(pip),
            (std::vector<InventoryRow>{{"pip", std::nullopt, std::nullopt, State::cancelled}}));
  EXPECT_EQ(locationStates(pip), (decltype(locationStates(pip)){{"pip cache", State::complete}}));
  EXPECT_TRUE(pip.cancelled);
}

TEST_F(StorageAreaInventoryTest, CancelledWhileWalking) {
  for (int index = 0; index < 200; ++index) {
    file("Library/Caches/big/f" + std::to_string(index), 1);
  }
  file("Library/Caches/zzz/f", 1);
  onClock = [this](std::int64_t reads) {
    // The test for equality makes the hook act at one read; step stays 0, so no time passes and
    // limited must remain false below.
    if (reads == 100) cancellation.cancel();
  };

  auto report = scan(StorageAreaKind::temporary);

  ASSERT_EQ(report.rows.size(), 1u);
  EXPECT_EQ(report.rows[0].name, "big");
  EXPECT_EQ(report.rows[0].state, State::cancelled);
  EXPECT_LT(*report.rows[0].bytes, 200);
  EXPECT_TRUE(report.cancelled);
  EXPECT_FALSE(report.limited);
  // The location being walked is marked cancelled and the later one not read, and zzz gets no row.
  EXPECT_EQ(locationStates(report),
            (decltype(locationStates(report)){{"User caches", State::cancelled},
                                             {"User temporary files", State::notRead}}));
}

TEST_F(StorageAreaInventoryTest, CancelledWhileWalkingGradleMarksTheReadLimited) {
  for (int index = 0; index < 200; ++index) {
    file(".gradle/caches/build-cache-1/f" + std::to_string(index), 1);
  }
  file(".gradle/caches/modules-2/x", 1);
  onClock = [this](std::int64_t reads) {
    if (reads == 100) cancellation.cancel();
  };
  auto report = scan(StorageAreaKind::java);
  EXPECT_EQ(inventoryRows(report).size(), 1u);
  EXPECT_EQ(report.rows[0].state, State::cancelled);
  // Unlike the temporary scan cancelled in the same way above, the Java scan also sets limited and
  // still reports its location as complete. The modules-2 folder gets no row.
  EXPECT_TRUE(report.limited);
  EXPECT_TRUE(report.cancelled);
  EXPECT_EQ(locationStates(report), (decltype(locationStates(report)){{"Gradle", State::complete}}));
}

TEST_F(StorageAreaInventoryTest, AFolderChangedWhileWalkedIsPartial) {
  for (int index = 0; index < 50; ++index) file(".Trash/item/f" + std::to_string(index), 1);
  onClock = [this](std::int64_t reads) {
    // Well inside the listing of "item", after it was opened and examined.
    if (reads == 40) file(".Trash/item/late", 1);
  };
  auto report = scan(StorageAreaKind::trash);
  ASSERT_EQ(report.rows.size(), 1u);
  // The row's size is not checked, because a name added during a listing may or may not be
  // returned by it.
  EXPECT_EQ(report.rows[0].state, State::partial);
  EXPECT_EQ(report.omissions, 1);
}

TEST_F(StorageAreaInventoryTest, DepthBeyondThirtyTwoLevelsIsLeftOutWithoutOmission) {
  std::string relative = ".Trash/deep";
  // Thirty-three nested folders put too-deep at level 34, past the limit, while near at level 1 is
  // still measured and gives the row its 2 bytes.
  for (int level = 0; level < 33; ++level) relative += "/d";
  file(relative + "/too-deep", 5);  // 34 levels below the row's item
  file(".Trash/deep/near", 2);
  auto report = scan(StorageAreaKind::trash);
  EXPECT_EQ(inventoryRows(report), (std::vector<InventoryRow>{{"deep", 2, 2, State::partial}}));
  // The partial state is the one sign that something was left out here; links and foreign files,
  // by contrast, also raise this count.
  EXPECT_EQ(report.omissions, 0);
}

TEST_F(StorageAreaInventoryTest, AFolderListedTwiceListsItsNamesBothTimes) {
  // The listing reads through a duplicate descriptor, which shares the
  // folder's read position with every other listing of it.
  file("listed/a", 1);
  file("listed/b", 1);
  auto folder = openNoLinks(home + "/listed", O_RDONLY | O_DIRECTORY);
  ASSERT_TRUE(folder.has_value());
  StorageAreaRead read(options, cancellation, environment);
  const std::vector<std::string> both = {"a", "b"};
  // The first listing leaves the shared read position at the end of the folder, so without a
  // rewind the second would come back empty.
  EXPECT_EQ(read.names(folder->get()), both);
  EXPECT_EQ(read.names(folder->get()), both);
  EXPECT_EQ(read.omissions(), 0);
}

// Rows as one line of text each, so that a forked child can report them.
std::string rowsText(const StorageAreaReport& report) {
  std::string text;
  for (const auto& row : report.rows) {
    text += row.name + " " + (row.bytes ? std::to_string(*row.bytes) : "-") + " " +
            std::string(toString(row.state)) + "\n";
  }
  return text;
}

TEST(StorageAreaInventoryMounts, AnythingMountedInTheTrashIsOmittedAndNeverRead) {
  using testing::Mounted;
  // The rows are kept as text in the format of rowsText, one line per row, so a whole report is
  // checked with one comparison.
  struct Expected {
    std::string rows;
    std::int64_t omissions;
  };
  // The mount among the Trash's own items: the item is no row of its own.
  const std::map<Mounted, Expected> topLevel = {
      {Mounted::nothing, {"inner 7 complete\nplain.txt 5 complete\n", 0}},
      {Mounted::boundFolder, {"plain.txt 5 complete\ninner - unavailable\n", 1}},
      {Mounted::volume, {"plain.txt 5 complete\ninner - unavailable\n", 1}},
      {Mounted::boundFile, {"inner 7 complete\nplain.txt - unavailable\n", 1}},
  };
  // The mount inside an item: the row leaves it out and turns partial.
  const std::map<Mounted, Expected> inside = {
      {Mounted::nothing, {"item 12 complete\n", 0}},
      {Mounted::boundFolder, {"item 5 partial\n", 1}},
      {Mounted::volume, {"item 5 partial\n", 1}},
      {Mounted::boundFile, {"item 7 partial\n", 1}},
  };
  // Runs each mount case twice, first with the mount among the Trash's own items and then one
  // level down. Inside an item the row is 7 + 5 = 12 bytes without a mount, 5 with inner covered
  // and 7 with plain.txt covered.
  for (const auto& [walked, expected] :
       {std::pair{"home/.Trash", &topLevel}, std::pair{"home/.Trash/item", &inside}}) {
    for (const auto& c : testing::mountCases) {
      SCOPED_TRACE(std::string(walked) + ": " + c.name);
      testing::MountedTree fixture(walked);
      // at() throws for a mount case that has no expectation, so a case added to mountCases must
      // be added to both maps.
      const Expected& want = expected->at(c.mounted);
      // The callback describes mismatches in the text it returns instead of using EXPECT macros,
      // since a failure recorded in a forked child would not reach this process. Empty text means
      // success.
      const auto failures = testing::failuresWithMount(fixture, c.mounted, [&]() -> std::string {
        StorageAreaEnvironment environment;
        environment.locations = [](const std::string& home) {
          return PlatformLocations::forMacOS(home, Environment(), ::geteuid());
        };
        const StorageAreaOptions options(fixture.tree / "home", fixture.tree / "tmp");
        DiagnosticCancellation cancellation;
        const auto report =
            StorageAreaInventory(environment).scan(StorageAreaKind::trash, options, cancellation);
        std::string found;
        if (rowsText(report) != want.rows) found += "rows:\n" + rowsText(report);
        return found + testing::expectEqual("omissions", report.omissions, want.omissions);
      });
      EXPECT_EQ(failures, "");
    }
  }
}

TEST_F(StorageAreaInventoryTest, ALocationOnARemoteVolumeIsUnavailable) {
  file(".Trash/a", 1);
  // The call succeeds and answers that the volume is not local, so a Trash that exists and could
  // be read is still refused, and its file gets no row.
  environment.localVolume = [](int) -> SystemResult<bool> { return false; };
  auto report = scan(StorageAreaKind::trash);
  EXPECT_TRUE(report.rows.empty());
  EXPECT_EQ(locationStates(report),
            (decltype(locationStates(report)){{"User Trash", State::unavailable}}));
}

}  // namespace
}  // namespace quarvel
