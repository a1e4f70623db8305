/*
 * Runs the directory scanner on small trees built for each test and compares the snapshot it
 * returns: files with sizes and dates, counts of visited and omitted entries, and the truncated
 * and cancelled flags. scanOf() starts a scan with a fresh cancellation token and the default
 * clock, while the time and cancellation tests pass in a stepping clock so that their results do
 * not depend on speed. Tests that need another user or mounts gather their failures in a callback
 * and assert on the result afterwards.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "QuarvelCore/FileCandidatesDiagnostic.h"
#include "QuarvelSystem/DirectoryFileScanner.h"
#include "Support/MountedTree.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;
using Clock = std::chrono::steady_clock;

std::shared_ptr<DiagnosticCancellation> freshToken() {
  return std::make_shared<DiagnosticCancellation>();
}

std::expected<FileScanSnapshot, ReaderError> scanOf(
    const std::string& path, std::int64_t maxEntries = 10'000, double timeLimit = 5.0,
    RootAccess access = RootAccess::verifyAncestors) {
  return DirectoryFileScanner(path, maxEntries, timeLimit, freshToken(), access).scan();
}

std::map<std::string, std::int64_t> sizesOf(const FileScanSnapshot& snapshot) {
  std::map<std::string, std::int64_t> sizes;
  for (const FileObservation& file : snapshot.files) sizes[file.relativePath] = file.logicalBytes;
  return sizes;
}

// A clock that moves one second forward at every reading and can run an
// action at a given reading.
struct SteppingClock {
  int readings = 0;
  // Readings count up from 1, so -1 matches none of them and an unset action is not called.
  int actAt = -1;
  std::function<void()> action;
  MonotonicClock clock() {
    // The function captures this object by address, so the object must stay in place and outlive
    // the scan. The action runs before the reading returns.
    return [this] {
      if (++readings == actAt) action();
      return Clock::time_point(std::chrono::seconds(readings));
    };
  }
};

TEST(DirectoryFileScanner, ListsFilesAndCountsWhatItLeavesOut) {
  TemporaryFolder tree;
  tree.file("a.txt", "abc");
  tree.file(".hidden", "x");
  tree.file(".hiddenDir/x", "x");
  // Case matters for Library, as the listed library/ shows, but not for the package ending of
  // Old.APP. setup.pkg is a plain file and is listed.
  tree.file("Library/inside", "x");
  tree.file("library/inside.txt", "12345");
  tree.file("docs/Library/deep", "x");
  tree.file("Old.APP/Contents/x", "x");
  tree.file("Fotos.photoslibrary/x", "x");
  tree.file("setup.pkg", "pkg");
  tree.link("a.txt", "fileLink");
  tree.link("library", "folderLink");
  ASSERT_EQ(::mkfifo((tree / "pipe").c_str(), 0600), 0);
  tree.file("bad\xFF", "x");  // not UTF-8: omitted and not visited

  // UTIME_OMIT leaves the access time alone. The quarter second in the modification time shows
  // that nanoseconds survive the scan.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1'600'000'000, 250'000'000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (tree / "a.txt").c_str(), times, 0), 0);

  auto snapshot = scanOf(tree.path());
  ASSERT_TRUE(snapshot.has_value());
  EXPECT_EQ(sizesOf(*snapshot), (std::map<std::string, std::int64_t>{
                                    {"a.txt", 3}, {"library/inside.txt", 5}, {"setup.pkg", 3}}));
  // 12 names at the top that are UTF-8, one in library/, one in docs/.
  EXPECT_EQ(snapshot->visitedEntries, 14);
  // hidden x2, Library x2, two packages, two links, the pipe, the bad name.
  EXPECT_EQ(snapshot->omittedEntries, 10);
  EXPECT_FALSE(snapshot->truncated);
  EXPECT_FALSE(snapshot->cancelled);

  for (const FileObservation& file : snapshot->files) {
    if (file.relativePath != "a.txt") continue;
    EXPECT_EQ(file.modifiedAt, ModificationTime(1'600'000'000, 250'000'000));
  }
}

TEST(DirectoryFileScanner, ListsNineNamesDeepAndStopsAtDepthEight) {
  TemporaryFolder tree;
  const std::string eight = "d1/d2/d3/d4/d5/d6/d7/d8";
  tree.file(eight + "/file", "x");

  auto shallow = scanOf(tree.path());
  ASSERT_TRUE(shallow.has_value());
  EXPECT_EQ(sizesOf(*shallow).count(eight + "/file"), 1u);
  EXPECT_FALSE(shallow->truncated);
  EXPECT_EQ(shallow->omittedEntries, 0);

  // d9 is the first folder whose contents would lie ten names deep. It is left out and counted
  // once, without what it holds, and marks the snapshot as truncated; the file beside it is still
  // listed.
  tree.file(eight + "/d9/too-deep", "x");
  auto deep = scanOf(tree.path());
  ASSERT_TRUE(deep.has_value());
  EXPECT_EQ(deep->files.size(), 1u);
  EXPECT_TRUE(deep->truncated);
  EXPECT_EQ(deep->omittedEntries, 1);
}

TEST(DirectoryFileScanner, EntryBudgetIsClampedAndCheckedBeforeEachRead) {
  TemporaryFolder tree;
  for (int i = 0; i < 5; ++i) tree.file('f' + std::to_string(i), "x");
  struct Case {
    std::int64_t maxEntries;
    std::int64_t visited;
    bool truncated;
  };
  // 0 and -3 become 1. Five files with a budget of 5 still count as truncated, because the budget
  // is spent before the scan learns that the folder has ended; with 6 it learns that first.
  const Case cases[] = {{0, 1, true}, {-3, 1, true}, {4, 4, true}, {5, 5, true}, {6, 5, false}};
  for (const Case& c : cases) {
    auto snapshot = scanOf(tree.path(), c.maxEntries);
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->visitedEntries, c.visited) << c.maxEntries;
    EXPECT_EQ(snapshot->truncated, c.truncated) << c.maxEntries;
  }
  EXPECT_EQ(DirectoryFileScanner("/x", 50'000, 1, freshToken()).maxEntries(), 10'000);
}

TEST(DirectoryFileScanner, TimeBudgetIsClampedAndReadOnTheInjectedClock) {
  TemporaryFolder tree;
  for (int i = 0; i < 5; ++i) tree.file('f' + std::to_string(i), "x");
  struct Case {
    double limit;
    std::int64_t visited;
    bool truncated;
  };
  // The clock reads 1 s at the start and one second more before each entry.
  const Case cases[] = {
      {0, 0, true}, {-1, 0, true}, {NAN, 0, true}, {2.5, 2, true}, {5.0, 4, true}};
  // With a limit of 2.5 the readings 2 s and 3 s are 1 s and 2 s after the start and pass; 4 s
  // stops the scan after two entries. With 5.0, exactly 5 s elapsed already stops it, leaving
  // four. NaN counts as no time at all.
  for (const Case& c : cases) {
    SteppingClock stepping;
    auto snapshot = DirectoryFileScanner(tree.path(), 100, c.limit, freshToken(),
                                         RootAccess::verifyAncestors, stepping.clock())
                        .scan();
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->visitedEntries, c.visited) << c.limit;
    EXPECT_EQ(snapshot->truncated, c.truncated) << c.limit;
  }
  EXPECT_EQ(DirectoryFileScanner("/x", 1, 60, freshToken()).timeLimit(), 5.0);
}

TEST(DirectoryFileScanner, CancellationStopsAfterTheCurrentEntry) {
  TemporaryFolder tree;
  for (int i = 0; i < 5; ++i) tree.file("sub/f" + std::to_string(i), "x");

  auto before = freshToken();
  before->cancel();
  FileScanSnapshot empty;
  empty.cancelled = true;
  // Full equality: a token cancelled beforehand gives a successful result with just the cancelled
  // flag set, not an error.
  EXPECT_EQ(DirectoryFileScanner(tree.path(), 100, 5, before).scan(), empty);

  auto token = freshToken();
  SteppingClock stepping;
  stepping.actAt = 4;  // start, then before "sub", before the first and the second file
  stepping.action = [&] { token->cancel(); };
  // The limit of 60 is cut to 5 seconds, but the fourth reading is 3 seconds after the start, so
  // truncated stays false. The token is cancelled during that reading, yet the entry it belongs to
  // is still finished.
  auto snapshot = DirectoryFileScanner(tree.path(), 100, 60, token, RootAccess::verifyAncestors,
                                       stepping.clock())
                      .scan();
  ASSERT_TRUE(snapshot.has_value());
  EXPECT_TRUE(snapshot->cancelled);
  EXPECT_FALSE(snapshot->truncated);
  EXPECT_EQ(snapshot->visitedEntries, 3);  // "sub" and two of its files
  EXPECT_EQ(snapshot->files.size(), 2u);
}

TEST(DirectoryFileScanner, RefusesBadPathsAndFoldersReachedThroughALink) {
  TemporaryFolder tree;
  tree.folder("real/sub");
  tree.file("plain", "x");
  tree.link("real", "alias");
  // Malformed paths get the file name error. A link on the way, a missing folder and a plain file
  // share one error, so a caller cannot tell these apart by it.
  const std::pair<std::string, ReaderError> cases[] = {
      {"/", ReaderError::fileReadInvalidFileName},
      {"//", ReaderError::fileReadInvalidFileName},
      {"relative/path", ReaderError::fileReadInvalidFileName},
      {tree / "real/../real", ReaderError::fileReadInvalidFileName},
      {(tree / "real").string() + std::string(1, '\0'), ReaderError::fileReadInvalidFileName},
      {tree / "alias", ReaderError::fileReadNoPermission},
      {tree / "alias/sub", ReaderError::fileReadNoPermission},
      {tree / "missing", ReaderError::fileReadNoPermission},
      {tree / "plain", ReaderError::fileReadNoPermission},
  };
  for (RootAccess access : {RootAccess::verifyAncestors, RootAccess::authorizedDirectory}) {
    for (const auto& [path, error] : cases) {
      auto snapshot = scanOf(path, 100, 5, access);
      ASSERT_FALSE(snapshot.has_value()) << path;
      EXPECT_EQ(snapshot.error(), error) << path;
    }
    // Repeated and trailing slashes are tolerated, unlike .. in the path.
    EXPECT_TRUE(scanOf(tree / "real//sub/", 100, 5, access).has_value());
  }
}

// The kernel refuses the other user; root would pass, so the scans run in a
// child that has dropped to that user.
TEST(DirectoryFileScanner, FoldersItMayNotOpenAreRefusedOrOmitted) {
  TemporaryFolder tree(TemporaryFolder::Access::everyone);
  tree.file("open/readable.txt", "x");
  tree.file("open/locked/secret.txt", "x");
  tree.file("closed/inner/file", "x");
  ASSERT_EQ(::chmod((tree / "open/locked").c_str(), 0700), 0);
  ASSERT_EQ(::chmod((tree / "closed").c_str(), 0700), 0);

  const int outcome = testing::runAsOtherUser([&] {
    // Expectations made in the child would not reach this process's results, so it returns a
    // number instead: 1 for a wrong refusal, 2 for a wrong listing, 3 for both.
    int failures = 0;
    for (const char* refused : {"closed", "closed/inner"}) {
      auto snapshot = scanOf(tree / refused);
      if (snapshot || snapshot.error() != ReaderError::fileReadNoPermission) failures |= 1;
    }
    auto open = scanOf(tree / "open");
    // The two visited entries are readable.txt and locked. A subfolder that cannot be opened is an
    // omission, whereas the same trouble at the scan's root is an error.
    if (!open || sizesOf(*open) != std::map<std::string, std::int64_t>{{"readable.txt", 1}} ||
        open->visitedEntries != 2 || open->omittedEntries != 1) {
      failures |= 2;
    }
    return failures;
  });
  EXPECT_EQ(outcome, 0);
}

TEST(DirectoryFileScanner, AnythingMountedInsideIsOmittedAndNeverRead) {
  using testing::Mounted;
  using Sizes = std::map<std::string, std::int64_t>;
  struct Expected {
    Sizes files;
    std::int64_t visited;
    std::int64_t omitted;
  };
  // A mounted entry is visited and omitted, and its contents go unseen: with a mount on inner,
  // plain.txt and inner make 2 visited and 1 omitted. A file bound over plain.txt leaves inner
  // readable, hence 3 and 1.
  const std::map<Mounted, Expected> expected = {
      {Mounted::nothing, {{{"plain.txt", 5}, {"inner/under.txt", 7}}, 3, 0}},
      {Mounted::boundFolder, {{{"plain.txt", 5}}, 2, 1}},
      {Mounted::volume, {{{"plain.txt", 5}}, 2, 1}},
      {Mounted::boundFile, {{{"inner/under.txt", 7}}, 3, 1}},
  };
  for (const auto& c : testing::mountCases) {
    SCOPED_TRACE(c.name);
    testing::MountedTree fixture;
    // at() throws if a mount case has no entry above, so a new case cannot pass unnoticed.
    const Expected& want = expected.at(c.mounted);
    const auto failures = testing::failuresWithMount(fixture, c.mounted, [&]() -> std::string {
      auto snapshot = scanOf(fixture.walked);
      if (!snapshot) return "the scan failed\n";
      std::string found;
      if (sizesOf(*snapshot) != want.files) found += "other files listed\n";
      return found + testing::expectEqual("visited", snapshot->visitedEntries, want.visited) +
             testing::expectEqual("omitted", snapshot->omittedEntries, want.omitted) +
             testing::expectEqual("truncated", snapshot->truncated, false);
    });
    EXPECT_EQ(failures, "");
  }
}

// Dates the clock's nanoseconds cannot hold, and the 180-day boundary, on a
// tmpfs (which keeps any 64-bit date; ext4 would move 1600 to 1901).
TEST(DirectoryFileScanner, FarDatesGiveTheAgesTheCandidateReadingExpects) {
  TemporaryFolder tree;
  const std::string volume = tree.folder("volume");
  constexpr std::int64_t day = 86400;
  // Signed 64-bit nanoseconds reach about 292 years either side of 1970, so 2300 and 1600 both lie
  // outside.
  constexpr std::int64_t year2300 = 10'413'792'000;   // 2300-01-01
  constexpr std::int64_t year1600 = -11'676'096'000;  // 1600-01-01
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const std::int64_t nowSeconds = now.time_since_epoch().count();
  struct File {
    const char* name;
    std::int64_t modified;
    std::int64_t bytes;
  };
  const File files[] = {
      {"future-large", year2300, FileCandidatesDiagnostic::largeBytes},
      {"future-small", year2300, 1},
      {"past", year1600, 1},
      {"exactly-180-days", nowSeconds - 180 * day, 1},
      {"a-second-younger", nowSeconds - 180 * day + 1, 1},
  };
  // 180 x 86,400 is 15,552,000 seconds; one second less is 179 whole days and gives no candidate.
  // A future date counts as age 0, so future-large qualifies by size alone and future-small not at
  // all.
  const std::map<std::string, std::pair<std::int64_t, std::vector<std::string>>> expected = {
      {"future-large", {0, {"large"}}},
      {"past", {(nowSeconds - year1600) / day, {"oldModification"}}},
      {"exactly-180-days", {180, {"oldModification"}}},
  };
  const auto failures = testing::failuresInPrivateMounts([&]() -> std::string {
    if (!testing::mountForTest("", volume)) return "no tmpfs\n";
    for (const File& file : files) {
      const std::string path = volume + "/" + file.name;
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(file.modified), 0}};
      // The size comes first, because a later ftruncate could replace the modification time with
      // the current one. It also gives the large file its length without writing data.
      const bool made = fd >= 0 && ::ftruncate(fd, file.bytes) == 0 && ::futimens(fd, times) == 0;
      if (fd >= 0) ::close(fd);
      if (!made) return std::string("cannot make ") + file.name + "\n";
    }
    auto snapshot = scanOf(volume);
    if (!snapshot) return "the scan failed\n";
    const auto report = FileCandidatesDiagnostic::evaluate(*snapshot, now);
    std::map<std::string, std::pair<std::int64_t, std::vector<std::string>>> found;
    for (const auto& candidate : report.candidates) {
      found[candidate.relativePath] = {candidate.ageDays, candidate.reasons};
    }
    std::string text;
    if (found != expected) {
      text += "candidates:";
      for (const auto& [name, age] : found) text += " " + name + "=" + std::to_string(age.first);
      text += "\n";
    }
    // The scan must list all five files; otherwise one that the scanner lost would look like one
    // rightly rejected as a candidate.
    return text + testing::expectEqual("listed", snapshot->files.size(), std::size(files));
  });
  EXPECT_EQ(failures, "");
}

}  // namespace
}  // namespace quarvel
