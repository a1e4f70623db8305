/*
 * Explores temporary trees, mounts and a simulated network volume through Exploring, then checks
 * the counts, ranked lists, candidates and status that come back. A test builds its tree first,
 * sets options, environment or onPublish next and calls scan() last, because the scan uses all of
 * them as it runs. The pause and cancel tests steer the scan from inside its publish callback.
 * Some tests that need mounts gather their failures as text, where an empty string means success.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <thread>

#include "QuarvelEngine/Exploring.h"
#include "QuarvelEngine/LargeFolderScanner.h"
#include "QuarvelSystem/FileSystem.h"
#include "Support/AnsweringFileSystem.h"
#include "Support/MountedTree.h"
#include "Support/StalledFileSystem.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using SystemClock = std::chrono::system_clock;

// Kept in 64 bits so that sizes such as 200 * oneMiB and their sums have the same type as the
// scanner's byte counts.
constexpr std::int64_t oneMiB = 1024 * 1024;
constexpr std::int64_t day = 86400;
const char* const validUuid = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";

// A sparse file of the given logical size, modified `ageSeconds` before `now`.
void sizedFile(const std::string& path, std::int64_t bytes, SystemClock::time_point now,
               std::int64_t ageSeconds = 0) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  // Setting the length writes no data, so a 200 MiB file takes almost no disk space. This has to
  // come before futimens, since changing the size also updates the modification time.
  ASSERT_EQ(::ftruncate(fd, bytes), 0) << path;
  const auto modified = now - std::chrono::seconds(ageSeconds);
  const auto sinceEpoch = modified.time_since_epoch();
  // Rounding down keeps the nanosecond part between 0 and 999,999,999, as futimens requires, even
  // before 1970: -1.25 s becomes -2 s plus 750,000,000 ns, where truncation would give a negative
  // remainder.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
  const timespec times[2] = {
      {static_cast<time_t>(seconds.count()), 0},
      {static_cast<time_t>(seconds.count()),
       static_cast<long>(
           std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds).count())}};
  ASSERT_EQ(::futimens(fd, times), 0);
  ::close(fd);
}

FileIdentity identityOf(const std::string& path) {
  // lstat does not follow a link, so a link would give its own identity and not that of its
  // target. The check is an EXPECT because ASSERT cannot be used in a function that returns a
  // value.
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return FileIdentity::of(status);
}

// One tree that mixes measured entries, skipped ones and files just on either side of the size and
// age limits, so that every total can be worked out by hand.
TEST(LargeFolderScanner, MeasuresAKnownTree) {
  TemporaryFolder tree;
  const auto now = SystemClock::now();
  sizedFile(tree / "a.txt", 10, now);
  sizedFile(tree / "big.bin", 100 * oneMiB, now);
  // One byte below the size that makes big.bin "large": this file is counted and listed but is no
  // candidate.
  sizedFile(tree / "almost.bin", 100 * oneMiB - 1, now);
  sizedFile(tree / "f", 7, now);
  sizedFile(tree / "e\xCC\x81", 7, now);  // decomposed é: composes after "f"
  sizedFile(tree / "docs/old.txt", 5, now, 180 * day);
  // One second short of 180 days is only 179 full days, so this file gets no "oldModification",
  // while old.txt at exactly 180 days does.
  sizedFile(tree / "docs/young.txt", 5, now, 180 * day - 1);
  sizedFile(tree / "docs/future.txt", 5, now, -3 * day);
  sizedFile(tree / "docs/sub/x.bin", 200 * oneMiB, now, 365 * day);
  tree.folder("empty");
  tree.file(".hidden", "secret");
  tree.file("Library/inside.txt", "x");
  tree.link(tree / "big.bin", "link");
  tree.link(tree / "docs", "docs-link");
  tree.folder("Some.APP");
  tree.folder("photos.photoslibrary");
  sizedFile(tree / "docs/tool.app", 3, now);  // a file named like a package stays a file

  Exploring run(tree.path());
  // The same instant that dated the files is used to judge them. With a later clock reading
  // young.txt could cross the 180-day limit while the test runs.
  auto result = run.scan(now);
  ASSERT_TRUE(result.has_value());
  const auto& [report, progress] = *result;

  // Root: 7 measured and 6 skipped; docs: 5; sub: 1.
  EXPECT_EQ(progress.visited, 13 + 5 + 1);
  EXPECT_EQ(progress.safetySkipped, 6);  // .hidden, Library, 2 links, 2 packages
  EXPECT_EQ(progress.errors, 0);
  EXPECT_EQ(progress.excluded, 0);
  EXPECT_EQ(progress.depthSkipped, 0);
  EXPECT_EQ(progress.filesObserved, 10);
  EXPECT_EQ(progress.logicalBytesObserved,
            10 + 100 * oneMiB + 100 * oneMiB - 1 + 7 + 7 + 5 * 3 + 200 * oneMiB + 3);
  EXPECT_FALSE(progress.logicalBytesOverflow);
  EXPECT_EQ(progress.directFileCount, 5);
  EXPECT_EQ(progress.rootIdentity, identityOf(tree.path()));
  EXPECT_TRUE(progress.traversalFinished);
  EXPECT_FALSE(progress.paused);

  ASSERT_EQ(progress.largestFolders.size(), 2u);
  // A first-level folder is measured with everything below it: docs has 5 + 5 + 5 + 3 = 18 bytes
  // of its own and 200 MiB from docs/sub. Skipped folders such as Library get no row, but an empty
  // folder gets one with 0 bytes.
  EXPECT_EQ(progress.largestFolders[0],
            (FolderSize{"docs", 200 * oneMiB + 18, identityOf(tree / "docs")}));
  EXPECT_EQ(progress.largestFolders[1], (FolderSize{"empty", 0, identityOf(tree / "empty")}));

  std::vector<std::string> directNames;
  for (const auto& file : progress.directFiles) directNames.push_back(file.path);
  EXPECT_EQ(directNames,
            (std::vector<std::string>{"big.bin", "almost.bin", "a.txt", "f", "e\xCC\x81"}));
  EXPECT_EQ(progress.directFiles[0].identity, identityOf(tree / "big.bin"));

  EXPECT_EQ(report.schemaVersion, 2);
  EXPECT_EQ(report.diagnosticID, "files.candidates");
  EXPECT_EQ(report.status, DiagnosticStatus::unavailable);  // the skips are omissions
  EXPECT_EQ(report.message, "Direct beta folder exploration; see coverage counts.");
  EXPECT_EQ(report.visitedEntries, progress.visited);
  EXPECT_EQ(report.omittedEntries, 6);
  EXPECT_FALSE(report.truncated);
  EXPECT_FALSE(report.cancelled.has_value());
  EXPECT_EQ(report.matchingCount, 3);
  EXPECT_EQ(progress.matches, 3);
  EXPECT_EQ(progress.retained, 3);
  EXPECT_FALSE(progress.candidateLimit);
  // Candidates come largest first, and one file can carry both reasons. The 5-byte file qualifies
  // by age alone, so a small size does not rule a file out.
  EXPECT_EQ(report.candidates, (std::vector<FileCandidate>{
                                   {"docs/sub/x.bin", 200 * oneMiB, 365, {"large", "oldModification"}},
                                   {"big.bin", 100 * oneMiB, 0, {"large"}},
                                   {"docs/old.txt", 5, 180, {"oldModification"}}}));

  // The first snapshot comes before any entry is read, and the last one is
  // what scan returned.
  ASSERT_FALSE(run.published.empty());
  EXPECT_EQ(run.published.front().visited, 0);
  EXPECT_EQ(run.published.front().rootIdentity, progress.rootIdentity);
  EXPECT_EQ(run.published.back(), progress);
}

// A scan that finds nothing is still complete and ok. A single hidden file is enough to make the
// status unavailable, because it was seen but left out.
TEST(LargeFolderScanner, EmptyFolderIsCompleteAndOneHiddenFileIsNot) {
  TemporaryFolder empty;
  Exploring emptyRun(empty.path());
  auto result = emptyRun.scan();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->report.status, DiagnosticStatus::ok);
  EXPECT_EQ(result->report.visitedEntries, 0);
  EXPECT_FALSE(result->report.truncated);
  EXPECT_FALSE(result->report.cancelled.has_value());
  EXPECT_TRUE(result->progress.traversalFinished);
  EXPECT_TRUE(result->progress.largestFolders.empty());
  EXPECT_TRUE(result->progress.directFiles.empty());

  TemporaryFolder hidden;
  hidden.file(".profile", "x");
  Exploring hiddenRun(hidden.path());
  result = hiddenRun.scan();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->report.visitedEntries, 1);
  EXPECT_EQ(result->progress.safetySkipped, 1);
  EXPECT_EQ(result->report.omittedEntries, 1);
  EXPECT_EQ(result->report.status, DiagnosticStatus::unavailable);
}

// A staging folder is listed when it lies directly in the root, has mode 0700 and carries a
// well-formed UUID after the prefix. Each rejected case breaks one of these rules.
TEST(LargeFolderScanner, ListsOnlyPrivateStagingFoldersWithAUuid) {
  TemporaryFolder tree;
  struct Case {
    std::string name;
    mode_t mode;
    bool listed;
  };
  const std::string prefix = ".Quarvel-Trash-";
  // Lower-case digits are accepted. The fifth name has lost a hyphen but gained an "x", so it
  // still has 36 characters after the prefix and a check of the length alone would let it through.
  const Case cases[] = {
      {prefix + validUuid, 0700, true},
      {prefix + "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f1", 0700, true},
      {prefix + "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F2", 0755, false},
      {prefix + "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F", 0700, false},
      {prefix + "0F1E2D3C4B5A-6978-8796-A5B4C3D2E1F0x", 0700, false},
      {prefix + "not-a-uuid", 0700, false},
  };
  for (const Case& c : cases) {
    // Each holds an item: an empty one is a leftover, listed apart.
    tree.file(c.name + "/item", "user data");
    // The mode is set explicitly because the one given at creation depends on the umask of the
    // process running the tests.
    ASSERT_EQ(::chmod((tree / c.name).c_str(), c.mode), 0);
  }
  tree.file(prefix + "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F3", "a file, not a folder");
  tree.file("sub/" + prefix + validUuid + "/inside", "below the root: not looked at");

  Exploring run(tree.path());
  auto result = run.scan();
  ASSERT_TRUE(result.has_value());
  std::vector<std::string> listed;
  for (const Case& c : cases) {
    if (c.listed) listed.push_back(c.name);
  }
  // A copy, so that sorting leaves the result as the scan returned it. Both lists are sorted
  // because the order of the folders is not part of what is tested.
  auto found = result->progress.recoveryDirectories;
  std::ranges::sort(found);
  std::ranges::sort(listed);
  EXPECT_EQ(found, listed);
  // Every staging name is hidden: never entered, always a safety skip.
  EXPECT_EQ(result->progress.safetySkipped, std::ssize(cases) + 2);
  EXPECT_EQ(result->progress.filesObserved, 0);
}

// Each staging folder holds bookkeeping next to the user's item: a finished record in the first,
// one still being written in the second. Neither file may be reported as the item.
TEST(LargeFolderScanner, NamesTheItemEachRecoveryFolderHolds) {
  TemporaryFolder tree;
  const std::string first = ".Quarvel-Trash-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
  const std::string second = ".Quarvel-Trash-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F1";
  tree.file(first + "/RECUPERACION.json", "{}");
  tree.file(first + "/report/a.txt", "kept");
  tree.file(second + "/.Quarvel-Writing-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F1", "{");
  tree.file(second + "/photo.jpg", "jpeg");
  for (const auto& name : {first, second}) ASSERT_EQ(::chmod((tree / name).c_str(), 0700), 0);

  Exploring run(tree.path());
  auto result = run.scan();
  ASSERT_TRUE(result.has_value());
  const auto& progress = result->progress;
  // The two lists run in parallel, with item i belonging to folder i. Equal lengths are asserted
  // first because the loop below indexes both with one counter.
  ASSERT_EQ(progress.recoveryItems.size(), progress.recoveryDirectories.size());
  std::map<std::string, std::string> items;
  for (std::size_t i = 0; i < progress.recoveryDirectories.size(); ++i) {
    items[progress.recoveryDirectories[i]] = progress.recoveryItems[i];
  }
  EXPECT_EQ(items, (std::map<std::string, std::string>{{first, "report"}, {second, "photo.jpg"}}));
}

TEST(LargeFolderScanner, ListsAtMostTwentyStagingFolders) {
  TemporaryFolder tree;
  for (int i = 0; i < 22; ++i) {
    char name[64];
    // Padding to 12 digits makes the last group a full UUID group, so all 22 names qualify and
    // only the limit can drop two. A name takes 51 characters, which fits the buffer with its
    // terminator.
    std::snprintf(name, sizeof name, ".Quarvel-Trash-00000000-0000-0000-0000-%012d", i);
    tree.file(std::string(name) + "/item", "user data");
    ::chmod((tree / name).c_str(), 0700);
  }
  Exploring run(tree.path());
  auto result = run.scan();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->progress.recoveryDirectories.size(), 20u);
  // The limit shortens the list only; the two folders that are not listed still count as skipped.
  EXPECT_EQ(result->progress.safetySkipped, 22);
}

// Names are compared with case, so Node_Modules is an ordinary folder in both runs, and vendor is
// recognised below the first level too.
TEST(LargeFolderScanner, DependencyFoldersAreLeftOutOnlyWhenAsked) {
  TemporaryFolder tree;
  tree.file("node_modules/a/index.js", "12345");
  tree.file("app/vendor/lib.rb", "123");
  tree.file("Node_Modules/x.js", "1");
  for (bool exclude : {false, true}) {
    Exploring run(tree.path(), LargeFolderOptions(exclude));
    auto result = run.scan();
    ASSERT_TRUE(result.has_value());
    const auto& progress = result->progress;
    EXPECT_EQ(progress.excluded, exclude ? 2 : 0);
    EXPECT_EQ(progress.filesObserved, exclude ? 1 : 3);
    // An excluded first-level folder is never measured.
    std::vector<std::string> folders;
    for (const auto& folder : progress.largestFolders) folders.push_back(folder.path);
    // Without exclusion the sizes are 5, 3 and 1. With it, app loses the 3 bytes in vendor and
    // drops to 0, which puts it behind Node_Modules with its 1 byte.
    EXPECT_EQ(folders, exclude ? (std::vector<std::string>{"Node_Modules", "app"})
                               : (std::vector<std::string>{"node_modules", "app", "Node_Modules"}));
    EXPECT_EQ(result->report.status,
              exclude ? DiagnosticStatus::unavailable : DiagnosticStatus::ok);
  }
}

TEST(LargeFolderScanner, DepthLimitLeavesFoldersUnentered) {
  TemporaryFolder tree;
  tree.file("a/b/c/deep.txt", "x");
  tree.file("top.txt", "x");
  struct Case {
    std::int64_t maxDepth;
    std::int64_t depthSkipped, filesObserved;
    std::size_t folders;
  };
  // The root is depth 0 and c is depth 3. A limit of 2 enters a and b but leaves c out, so only
  // top.txt is counted; a limit of 3 also reaches deep.txt. The limit -4 behaves like 0, where
  // even a stays closed and no folder is measured.
  for (const Case& c : {Case{0, 1, 1, 0}, Case{2, 1, 1, 1}, Case{3, 0, 2, 1}, Case{-4, 1, 1, 0}}) {
    LargeFolderOptions options(false);
    options.maxDepth = c.maxDepth;
    Exploring run(tree.path(), options);
    auto result = run.scan();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->progress.depthSkipped, c.depthSkipped) << c.maxDepth;
    EXPECT_EQ(result->progress.filesObserved, c.filesObserved) << c.maxDepth;
    EXPECT_EQ(result->progress.largestFolders.size(), c.folders) << c.maxDepth;
    EXPECT_EQ(result->report.truncated, c.depthSkipped > 0) << c.maxDepth;
  }
}

TEST(LargeFolderScanner, RootFilesKeepTheTwoHundredLargest) {
  TemporaryFolder tree;
  const auto now = SystemClock::now();
  // Names run from f1000 to f1200, all of the same length, so sorting by name agrees with the
  // order of creation.
  for (int i = 0; i < 201; ++i) sizedFile(tree / ('f' + std::to_string(1000 + i)), 1 + i % 50, now);
  Exploring run(tree.path());
  auto result = run.scan(now);
  ASSERT_TRUE(result.has_value());
  const auto& files = result->progress.directFiles;
  // The count covers all 201 files even though only 200 rows are kept, which lets a reader of the
  // result see that the list was cut.
  EXPECT_EQ(result->progress.directFileCount, 201);
  ASSERT_EQ(files.size(), 200u);
  // Sizes 1..50 four times, 1 five times: the dropped row is the size-1 file
  // whose name sorts last.
  EXPECT_EQ(files.back().logicalBytes, 1);
  for (const auto& file : files) EXPECT_NE(file.path, "f1200");
  EXPECT_TRUE(std::ranges::is_sorted(files, [](const auto& a, const auto& b) {
    return a.logicalBytes != b.logicalBytes ? a.logicalBytes > b.logicalBytes : a.path < b.path;
  }));
}

// A link is refused both as the root itself and as a folder on the way to it. A "." inside the
// path gives a different error, since there the path is at fault and not access to the folder.
TEST(LargeFolderScanner, RefusesRootsItCannotOpenPlainly) {
  TemporaryFolder tree;
  tree.folder("real/inside");
  tree.link(tree / "real", "alias");
  struct Case {
    std::string path;
    ReaderError error;
  };
  const Case cases[] = {
      {tree / "alias/inside", ReaderError::fileReadNoPermission},
      {tree / "alias", ReaderError::fileReadNoPermission},
      {tree / "missing", ReaderError::fileReadNoPermission},
      {tree / "real/./inside", ReaderError::fileReadInvalidFileName},
      {"relative/path", ReaderError::fileReadNoPermission},
      {"/", ReaderError::fileReadNoPermission},
      {"/usr", ReaderError::fileReadNoPermission},
  };
  for (const Case& c : cases) {
    Exploring run(c.path);
    auto result = run.scan();
    ASSERT_FALSE(result.has_value()) << c.path;
    EXPECT_EQ(result.error(), c.error) << c.path;
    // A refusal comes before the first snapshot, so a caller never sees progress for a root that
    // was turned down.
    EXPECT_TRUE(run.published.empty()) << c.path;
  }
  // The same folder reached without the link opens, which shows that the refusals above do not
  // come from where the temporary tree lies.
  Exploring plain(tree / "real");
  EXPECT_TRUE(plain.scan().has_value());
}

TEST(LargeFolderScanner, CancelledBeforeTheCallReadsNoEntry) {
  TemporaryFolder tree;
  tree.file("a/b.txt", "x");
  Exploring run(tree.path());
  run.token->cancel();
  auto result = run.scan();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->report.visitedEntries, 0);
  EXPECT_EQ(result->report.cancelled, std::optional<bool>(true));
  EXPECT_EQ(result->report.status, DiagnosticStatus::unavailable);
  EXPECT_FALSE(result->progress.traversalFinished);
  // The root is still opened and identified; the cancellation is noticed before its entries are
  // read.
  EXPECT_TRUE(result->progress.rootIdentity.has_value());
  ASSERT_EQ(run.published.size(), 1u);  // the final snapshot only
}

// A memory file system to explore, for trees too large or files too big for
// the disk the tests run on.
class MountedFolder {
 public:
  // Mounts on construction and unmounts on destruction. A test must declare it after the
  // TemporaryFolder that holds the target: locals are destroyed in reverse order, so the mount is
  // gone before that folder is removed. With bind set, source is used and options are ignored;
  // otherwise it is the reverse.
  MountedFolder(const std::string& source, const std::string& target, bool bind,
                const char* options = "size=1m") {
    const int result = bind ? ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr)
                            : ::mount("none", target.c_str(), "tmpfs", 0, options);
    // target_ is filled only on success, so an empty one tells mounted() and the destructor that
    // there is nothing to undo. The error number is kept for a test that wants to say why it was
    // skipped.
    if (result == 0) target_ = target;
    error_ = result == 0 ? 0 : errno;
  }
  ~MountedFolder() {
    // MNT_DETACH takes the mount out of the tree at once even if something still has it open,
    // where a plain unmount would fail as busy.
    if (!target_.empty()) ::umount2(target_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return !target_.empty(); }
  int error() const { return error_; }

 private:
  std::string target_;
  int error_ = 0;
};

TEST(LargeFolderScanner, AnythingMountedInsideCountsAsAnErrorAndIsNeverRead) {
  using testing::Mounted;
  struct Expected {
    std::int64_t errors;
    std::int64_t filesObserved;
    std::int64_t bytes;  // plain.txt 5, under.txt 7; never secret.bin or volume.txt
  };
  // The byte totals show which file was covered. A folder or volume mounted over the one with
  // under.txt leaves the 5 bytes of plain.txt, and a file bound over plain.txt leaves the 7 of
  // under.txt.
  const std::map<Mounted, Expected> expected = {
      {Mounted::nothing, {0, 2, 12}},
      {Mounted::boundFolder, {1, 1, 5}},
      {Mounted::volume, {1, 1, 5}},
      {Mounted::boundFile, {1, 1, 7}},
  };
  for (const auto& c : testing::mountCases) {
    SCOPED_TRACE(c.name);
    testing::MountedTree fixture;
    // at() throws for a mount case without a row here, so a new case cannot pass unnoticed.
    const Expected& want = expected.at(c.mounted);
    const auto failures = testing::failuresWithMount(fixture, c.mounted, [&]() -> std::string {
      Exploring run(fixture.walked);
      auto result = run.scan();
      if (!result) return "the exploration failed\n";
      const auto& progress = result->progress;
      return testing::expectEqual("errors", progress.errors, want.errors) +
             testing::expectEqual("files", progress.filesObserved, want.filesObserved) +
             testing::expectEqual("bytes", progress.logicalBytesObserved, want.bytes) +
             testing::expectEqual("finished", progress.traversalFinished, true);
    });
    EXPECT_EQ(failures, "");
  }
}

// On a volume that is not local what the kernel holds of an entry may be out
// of date, so the walk reads each entry of its own mount a second time, in
// full: a file that grew on the server since the kernel last asked is
// counted at its new size.
TEST(LargeFolderScanner, ReadsEntriesOfANetworkVolumeInFull) {
  if (const auto missing = testing::fuseMissing()) GTEST_SKIP() << *missing;
  const auto failures = testing::failuresOnNetworkVolume(
      [](const std::string& mountPoint, testing::AnsweringFileSystem& volume) -> std::string {
        struct stat before {};
        // This read has to come before setContent: it makes the kernel learn the old size of 4.
        // The scan must then report 9, and a walk that relied on the held value would report 4.
        if (::lstat((mountPoint + "/grown.txt").c_str(), &before) != 0 || before.st_size != 4) {
          return "the file cannot be read through the mount\n";
        }
        volume.setContent("grown.txt", "123456789");
        Exploring run(mountPoint);
        auto result = run.scan();
        if (!result) return "the exploration failed\n";
        return testing::expectEqual("files", result->progress.filesObserved, std::int64_t{1}) +
               testing::expectEqual("bytes", result->progress.logicalBytesObserved,
                                    std::int64_t{9});
      });
  EXPECT_EQ(failures, "");
}

TEST(LargeFolderScanner, NeverEntersAFolderTwice) {
  // A second hard link to a folder cannot be made on Linux: the walk is shown
  // "a/again" with the identity of "a", as such a link would show it.
  TemporaryFolder tree;
  tree.file("a/one.txt", "1");
  tree.file("a/again/hidden-by-the-loop.txt", "22");
  tree.file("b/two.txt", "22");
  const FileIdentity aIdentity = identityOf(tree / "a");
  const FileIdentity againIdentity = identityOf(tree / "a/again");
  auto seam = [=](SystemResult<struct statx> status) {
    // Changing the inode is enough, because both folders lie in one tree on the same device.
    // Failed results and all other entries pass through untouched.
    if (status && FileIdentity::of(*status) == againIdentity) status->stx_ino = aIdentity.inode;
    return status;
  };
  Exploring run(tree.path());
  run.environment.statEntry = [=](int directory, std::string_view name) {
    return seam(statxAt(directory, name));
  };
  // The lookup by name and the one on the opened folder must tell the same story, or "a/again"
  // would look like a folder swapped between the two steps and not like a loop.
  run.environment.statOpenedFolder = [=](int fd) { return seam(statxOf(fd)); };
  auto result = run.scan();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->progress.errors, 1);
  EXPECT_EQ(result->progress.filesObserved, 2);
  EXPECT_EQ(result->report.status, DiagnosticStatus::unavailable);
  EXPECT_TRUE(result->progress.traversalFinished);
}

// Dates the clock's nanoseconds cannot hold, and the 180-day boundary, on a
// tmpfs (which keeps any 64-bit date; ext4 would move 1600 to 1901).
TEST(LargeFolderScanner, FarDatesGiveExactAges) {
  TemporaryFolder tree;
  const std::string volume = tree.folder("volume");
  constexpr std::int64_t year2300 = 10'413'792'000;   // 2300-01-01
  constexpr std::int64_t year1600 = -11'676'096'000;  // 1600-01-01
  // Whole seconds, because the files are dated with a nanosecond part of 0: the boundary file is
  // then exactly 180 days old.
  const auto now = std::chrono::floor<std::chrono::seconds>(SystemClock::now());
  const std::int64_t nowSeconds = now.time_since_epoch().count();
  struct File {
    const char* name;
    std::int64_t modified;
    std::int64_t bytes;
  };
  const File files[] = {
      {"future-large", year2300, 100 * oneMiB},
      {"future-small", year2300, 1},
      {"past", year1600, 1},
      {"exactly-180-days", nowSeconds - 180 * day, 1},
      {"a-second-younger", nowSeconds - 180 * day + 1, 1},
  };
  // A date in the future counts as age 0, so the large file qualifies by size alone and
  // future-small not at all. The file one second younger than 180 days is missing for the same
  // reason as in the known tree.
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
      // The dates are passed as plain seconds because sizedFile works with the system clock's
      // type, whose 64-bit nanoseconds reach only from about 1677 to 2262. UTIME_OMIT leaves the
      // access time as it is.
      const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(file.modified), 0}};
      const bool made = fd >= 0 && ::ftruncate(fd, file.bytes) == 0 && ::futimens(fd, times) == 0;
      if (fd >= 0) ::close(fd);
      if (!made) return std::string("cannot make ") + file.name + "\n";
    }
    Exploring run(volume);
    auto result = run.scan(now);
    if (!result) return "the exploration failed\n";
    std::map<std::string, std::pair<std::int64_t, std::vector<std::string>>> found;
    for (const auto& candidate : result->report.candidates) {
      found[candidate.relativePath] = {candidate.ageDays, candidate.reasons};
    }
    std::string text;
    if (found != expected) {
      text += "candidates:";
      for (const auto& [name, age] : found) text += " " + name + "=" + std::to_string(age.first);
      text += "\n";
    }
    return text + testing::expectEqual("files", result->progress.filesObserved, std::int64_t{5}) +
           testing::expectEqual("errors", result->progress.errors, std::int64_t{0});
  });
  EXPECT_EQ(failures, "");
}

// A flat folder of `count` small files: every checkpoint after the first
// follows one visited entry.
void flatFiles(const TemporaryFolder& tree, int count) {
  for (int i = 0; i < count; ++i) tree.file('f' + std::to_string(i), "x");
}

// With trancheEntries at 4, ten files give pauses after entries 4 and 8. A value of 0 acts like 1
// and pauses after every entry, the last one included.
TEST(LargeFolderScanner, TranchePausesAreFramedAndResumable) {
  TemporaryFolder tree;
  flatFiles(tree, 10);
  for (std::int64_t entries : {0, 4}) {
    LargeFolderOptions options(false);
    options.trancheEntries = entries;
    // Larger than the number of files, so no block snapshot falls between the pairs that the loop
    // below expects.
    options.blockEntries = 1000;
    Exploring run(tree.path(), options);
    run.onPublish = [&](const FolderScanProgress& progress) {
      // The scan publishes the paused snapshot before it waits, so resuming here on the same
      // thread is in time; without it the scan would wait forever.
      if (progress.paused) run.control->resume();
    };
    auto result = run.scan();
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->progress.traversalFinished);
    EXPECT_EQ(result->report.status, DiagnosticStatus::ok);

    // After the first snapshot, pairs of (paused at n, resumed at n).
    std::vector<std::int64_t> pausedAt;
    // Snapshot 0 is the opening one and the last is the final one, so pairs start at index 1. For
    // a tranche of 4 that makes 1 + 2 * 2 + 1 = 6 snapshots.
    for (std::size_t i = 1; i + 1 < run.published.size(); i += 2) {
      const auto& paused = run.published[i];
      const auto& resumed = run.published[i + 1];
      ASSERT_TRUE(paused.paused && paused.budgetPause) << i;
      ASSERT_FALSE(resumed.paused || resumed.budgetPause) << i;
      ASSERT_EQ(paused.visited, resumed.visited);
      pausedAt.push_back(paused.visited);
    }
    EXPECT_EQ(pausedAt, entries == 0 ? (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10})
                                     : (std::vector<std::int64_t>{4, 8}));
    EXPECT_EQ(run.published.size(), 1 + 2 * pausedAt.size() + 1);  // and the final one
  }
}

TEST(LargeFolderScanner, PauseFromAnotherThreadTakesEffectAfterTheNextEntry) {
  TemporaryFolder tree;
  flatFiles(tree, 6);
  LargeFolderOptions options(false);
  // Publishes after each entry, so the callback is sure to see visited == 2.
  options.blockEntries = 1;
  Exploring run(tree.path(), options);
  run.onPublish = [&](const FolderScanProgress& progress) {
    if (progress.visited == 2 && !progress.paused) {
      // Joining inside the callback makes certain that the pause is set before the scan goes on.
      // It comes too late for the check after entry 2 and so takes effect after entry 3.
      std::jthread([&] { run.control->pause(); }).join();
    } else if (progress.paused) {
      std::jthread([&] { run.control->resume(); }).join();
    }
  };
  auto result = run.scan();
  ASSERT_TRUE(result.has_value());
  std::vector<FolderScanProgress> pauses;
  for (const auto& progress : run.published) {
    if (progress.paused) pauses.push_back(progress);
  }
  ASSERT_EQ(pauses.size(), 1u);
  EXPECT_EQ(pauses[0].visited, 3);
  // A pause asked for by the user is told apart from one caused by a used-up tranche.
  EXPECT_FALSE(pauses[0].budgetPause);
  EXPECT_TRUE(result->progress.traversalFinished);
}

TEST(LargeFolderScanner, CancelWhilePausedEndsTheExplorationPromptly) {
  TemporaryFolder tree;
  flatFiles(tree, 20);
  LargeFolderOptions options(false);
  options.trancheEntries = 5;
  Exploring run(tree.path(), options);
  Clock::time_point cancelledAt;
  // Declared after run, so it is destroyed first, and a jthread joins when destroyed: the thread
  // cannot outlive the token it cancels.
  std::jthread canceller;
  run.onPublish = [&](const FolderScanProgress& progress) {
    // joinable() is true once the thread has been started, which keeps a further paused snapshot
    // from starting a second one.
    if (progress.paused && !canceller.joinable()) {
      canceller = std::jthread([&] {
        std::this_thread::sleep_for(milliseconds(50));
        cancelledAt = Clock::now();
        run.token->cancel();
      });
    }
  };
  auto result = run.scan();
  // Taken before the join so that waiting for the thread is not counted. cancelledAt is read only
  // after the join, when the other thread has finished writing it.
  const auto returnedAt = Clock::now();
  canceller.join();
  ASSERT_TRUE(result.has_value());
  EXPECT_LT(returnedAt - cancelledAt, milliseconds(200));
  EXPECT_EQ(result->report.cancelled, std::optional<bool>(true));
  EXPECT_EQ(result->report.status, DiagnosticStatus::unavailable);
  EXPECT_EQ(result->report.visitedEntries, 5);
  EXPECT_FALSE(result->progress.traversalFinished);
  EXPECT_TRUE(run.control->isPaused());
}

// The root counts as an entered folder too, so 49,999 folders below it use up the limit exactly.
TEST(LargeFolderScanner, StopsAtFiftyThousandEnteredFolders) {
  // 49,999 folders below the root are walked completely; one more is not
  // entered and ends the exploration.
  for (int folders : {49999, 50000}) {
    TemporaryFolder tree;
    tree.folder("volume");
    // Made on a memory file system where mounting is permitted: creating and
    // removing 50,000 folders on a disk takes minutes.
    MountedFolder memory("", tree / "volume", false, "size=64m,nr_inodes=200k");
    const std::string root = tree / "volume";
    for (int i = 0; i < 100; ++i) {
      const std::string group = root + "/g" + std::to_string(i);
      ASSERT_EQ(::mkdir(group.c_str(), 0755), 0);
      // Spreads the folders evenly over 100 groups, which count themselves. For 49,999 that leaves
      // 49,899: 498 in each group and one more in the first 99. For 50,000 each group gets 499.
      const int inside = (folders - 100) / 100 + (i < (folders - 100) % 100 ? 1 : 0);
      for (int k = 0; k < inside; ++k) {
        ASSERT_EQ(::mkdir((group + "/d" + std::to_string(k)).c_str(), 0755), 0);
      }
    }
    Exploring run(root);
    auto result = run.scan();
    ASSERT_TRUE(result.has_value());
    const bool limited = folders == 50000;
    EXPECT_EQ(result->progress.directoryLimit, limited) << folders;
    EXPECT_EQ(result->progress.traversalFinished, !limited) << folders;
    EXPECT_EQ(result->report.truncated, limited) << folders;
    EXPECT_EQ(result->report.status, limited ? DiagnosticStatus::unavailable : DiagnosticStatus::ok)
        << folders;
    // The folder that meets the limit is counted as visited although it is not entered, hence the
    // extra 1.
    EXPECT_EQ(result->progress.visited, limited ? 49999 + 1 : 49999) << folders;
    EXPECT_EQ(result->progress.errors, 0) << folders;
  }
}

TEST(LargeFolderScanner, FolderSumsSaturate) {
  TemporaryFolder tree;
  tree.folder("volume");
  // A file system whose files may be as large as the sum can hold.
  MountedFolder volume("", tree / "volume", false);
  if (!volume.mounted()) GTEST_SKIP() << "tmpfs mount refused: " << std::strerror(volume.error());
  const auto now = SystemClock::now();
  constexpr auto largest = std::numeric_limits<std::int64_t>::max();
  // Either file alone fills the sum, so adding the second would overflow. The folder and the
  // overall total must both stop at the largest value instead of turning negative.
  sizedFile(tree / "volume/huge/one", largest, now);
  sizedFile(tree / "volume/huge/two", largest, now);
  sizedFile(tree / "volume/small/three", 3, now);
  Exploring run(tree / "volume");
  auto result = run.scan(now);
  ASSERT_TRUE(result.has_value());
  ASSERT_EQ(result->progress.largestFolders.size(), 2u);
  EXPECT_EQ(result->progress.largestFolders[0].logicalBytes, largest);
  EXPECT_EQ(result->progress.largestFolders[1].logicalBytes, 3);
  EXPECT_EQ(result->progress.logicalBytesObserved, largest);
  // The flag is what tells a total that stopped at the limit from one that really is that large.
  // The small folder keeps its exact 3 bytes.
  EXPECT_TRUE(result->progress.logicalBytesOverflow);
}

}  // namespace
}  // namespace quarvel
