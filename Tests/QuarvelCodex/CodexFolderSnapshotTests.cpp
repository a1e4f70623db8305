/*
 * Builds small folder trees and checks what CodexProjectCleanup::snapshot makes of them: an item
 * with a stamp for each entry, or an error in its place. The errors are scope for a folder that
 * may not be asked for, contents for something that must not be moved, budget for a limit passed
 * and changed for a write during the walk. The clock and the visited callback in
 * CodexSnapshotSettings let a test step into the middle of a walk. Cases that need mounts run in a
 * child with private mounts and answer with a status code.
 */
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "QuarvelCodex/CodexProjectCleanup.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;

// The defaults are far above the size of these trees, so limits come into play only where a test
// passes its own. The fixed true is the argument whose false value is tried separately at the end
// of the refusals.
CodexCleanupResult<TrashReviewItem> snapshot(const TemporaryFolder& tree, std::string_view name,
                                             std::size_t entries = 100'000, std::size_t depth = 40,
                                             const CodexSnapshotSettings& settings = {}) {
  return CodexProjectCleanup::snapshot(tree.path(), name, true, entries, depth, settings);
}

// Reads the present flags first and adds one bit, so that the others survive. The comma expression
// does the OR between the two ioctl calls, and && skips it if the read failed. Returns false if
// opening, reading or writing fails; setting the immutable or append-only flag needs privileges.
bool setFlag(const std::string& path, int flag) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  const bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                    (flags |= flag, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  ::close(fd);
  return done;
}

TEST(CodexFolderSnapshot, StampsEveryEntryAndKeepsLinksAsThemselves) {
  const TemporaryFolder tree;
  tree.file("node_modules/left/index.js", "12345");
  tree.link("../outside", "node_modules/left/link");
  const auto item = snapshot(tree, "node_modules");
  ASSERT_TRUE(item) << toString(item.error().failure);
  EXPECT_EQ(item->name, "node_modules");
  EXPECT_TRUE(item->isDirectory);
  // Counts entries of every kind here, not just files: node_modules itself, left, index.js and
  // link make 4.
  EXPECT_EQ(item->fileCount, 4);
  // The 5 bytes are those of index.js. The link's target text, 10 characters long, is not added.
  EXPECT_EQ(item->logicalBytes, 5);
  std::vector<std::string> paths;
  for (const auto& [path, stamp] : item->tree) paths.push_back(path);
  EXPECT_EQ(paths, (std::vector<std::string>{"", "left", "left/index.js", "left/link"}));
  EXPECT_EQ(item->tree.at("left/link").symbolicLinkTarget, "../outside");
  EXPECT_EQ(item->tree.at("left/index.js").symbolicLinkTarget, std::nullopt);
  EXPECT_TRUE(item->exceptions.empty());
  // Nothing changed: a second snapshot is equal field by field.
  EXPECT_EQ(snapshot(tree, "node_modules"), item);

  const TemporaryFolder one;
  one.file(".build/a", "abc");
  const auto single = snapshot(one, ".build");
  ASSERT_TRUE(single);
  // The folder itself and its one file.
  EXPECT_EQ(single->fileCount, 2);
  EXPECT_EQ(single->logicalBytes, 3);
}

TEST(CodexFolderSnapshot, RefusesWhatCannotBeMovedWhole) {
  // make builds the tree and folder is the name asked for. Each tree has one thing wrong with it,
  // so the error can be put down to that alone.
  const struct {
    const char* name;
    const char* folder;
    std::function<void(const TemporaryFolder&)> make;
    CodexCleanupFailure failure;
  } cases[] = {
      {"another name", "dist", [](const TemporaryFolder& t) { t.folder("dist"); },
       CodexCleanupFailure::scope},
      {"missing", ".build", [](const TemporaryFolder&) {}, CodexCleanupFailure::contents},
      {"the folder a link", ".build",
       [](const TemporaryFolder& t) {
         // The target is a real folder, so the refusal comes from the link in the place of .build
         // and not from a broken target.
         t.folder("real");
         t.link("real", ".build");
       },
       CodexCleanupFailure::contents},
      {"the folder a file", ".build", [](const TemporaryFolder& t) { t.file(".build"); },
       CodexCleanupFailure::contents},
      {"a repository inside", "node_modules",
       [](const TemporaryFolder& t) { t.folder("node_modules/dep/.git"); },
       CodexCleanupFailure::contents},
      {"a local environment file", "node_modules",
       [](const TemporaryFolder& t) { t.file("node_modules/.env.local"); },
       CodexCleanupFailure::contents},
      {"a key", "node_modules", [](const TemporaryFolder& t) { t.file("node_modules/x.pem"); },
       CodexCleanupFailure::contents},
      {"credentials in capitals", "node_modules",
       [](const TemporaryFolder& t) { t.file("node_modules/a/Credentials.JSON"); },
       CodexCleanupFailure::contents},
      {"a backup of this system", "node_modules",
       [](const TemporaryFolder& t) { t.folder("node_modules/.Quarvel-Trash-1"); },
       CodexCleanupFailure::contents},
      {"a hard link", "node_modules",
       [](const TemporaryFolder& t) {
         // The other name lies outside node_modules, so within the folder only the link count of 2
         // gives it away.
         const auto file = t.file("node_modules/a");
         std::filesystem::create_hard_link(file, t / "other");
       },
       CodexCleanupFailure::contents},
      {"a pipe", "node_modules",
       [](const TemporaryFolder& t) {
         // The parent has to exist first, since mkfifo does not create it.
         t.folder("node_modules");
         ::mkfifo((t / "node_modules/p").c_str(), 0600);
       },
       CodexCleanupFailure::contents},
      {"a shared-writable file", "node_modules",
       [](const TemporaryFolder& t) { ::chmod(t.file("node_modules/a").c_str(), 0664); },
       CodexCleanupFailure::contents},
      {"another owner", "node_modules",
       [](const TemporaryFolder& t) {
         const auto file = t.file("node_modules/a");
         ::chown(file.c_str(), testing::otherUser, testing::otherUser);
       },
       CodexCleanupFailure::contents},
      {"an over-long link", "node_modules",
       [](const TemporaryFolder& t) { t.link(std::string(1025, 'x'), "node_modules/l"); },
       CodexCleanupFailure::contents},
      {"an immutable file", "node_modules",
       [](const TemporaryFolder& t) {
         const auto file = t.file("node_modules/a");
         // Throwing tells a file system or a user that cannot set the flag apart from a snapshot
         // that overlooked it.
         if (!setFlag(file, FS_IMMUTABLE_FL)) throw std::runtime_error("chattr +i failed");
       },
       CodexCleanupFailure::contents},
      {"an append-only file", "node_modules",
       [](const TemporaryFolder& t) {
         const auto file = t.file("node_modules/a");
         if (!setFlag(file, FS_APPEND_FL)) throw std::runtime_error("chattr +a failed");
       },
       CodexCleanupFailure::contents},
  };
  for (const auto& c : cases) {
    // A fresh tree for each case, so that nothing from an earlier one can cause the refusal.
    const TemporaryFolder tree;
    c.make(tree);
    const auto item = snapshot(tree, c.folder);
    ASSERT_FALSE(item) << c.name;
    EXPECT_EQ(item.error(), CodexCleanupError::of(c.failure)) << c.name;
    // Immutable and append-only files cannot be deleted, so both flags have to go before the
    // tree's destructor runs. "|| true" keeps entries that chattr cannot handle, such as links and
    // pipes, from counting as a failure.
    testing::run("chattr -R -ia " + tree.path().native() + " 2>/dev/null || true");
  }
  const TemporaryFolder tree;
  tree.folder(".build");
  // .build is an ordinary empty folder here and the limits are ample; the false argument alone
  // makes it a matter of scope.
  EXPECT_EQ(CodexProjectCleanup::snapshot(tree.path(), ".build", false, 10, 10).error(),
            CodexCleanupError::of(CodexCleanupFailure::scope));
}

TEST(CodexFolderSnapshot, NeverEntersAnotherMount) {
  const TemporaryFolder tree;
  // These folders and plain.txt are made before the child starts, because a mount needs an
  // existing target of the same kind.
  tree.folder("node_modules/tmp");
  tree.folder("node_modules/bound");
  tree.file("node_modules/plain.txt", "plain");
  tree.file("elsewhere/secret.bin", "secret");
  // The status tells where it went wrong: 3 for a mount that failed, and 1, 2 or 4 for the first,
  // second or third snapshot not being refused with contents.
  const int status = testing::runInPrivateMounts([&] {
    if (!testing::mountForTest("", tree / "node_modules/tmp")) return 3;
    auto item = snapshot(tree, "node_modules");
    if (item || item.error().failure != CodexCleanupFailure::contents) return 1;
    ::umount((tree / "node_modules/tmp").c_str());
    // The same file system, bound: the device alone would not tell.
    if (!testing::mountForTest(tree / "elsewhere", tree / "node_modules/bound")) return 3;
    // The tmpfs is unmounted by now, so this refusal can come only from the bind mount.
    item = snapshot(tree, "node_modules");
    if (item || item.error().failure != CodexCleanupFailure::contents) return 2;
    ::umount((tree / "node_modules/bound").c_str());
    // A file bound over a file of the folder.
    if (!testing::mountForTest(tree / "elsewhere/secret.bin", tree / "node_modules/plain.txt")) {
      return 3;
    }
    // Both folder mounts are gone; what remains is a regular file on a regular file, which only a
    // check of each file's own mount can tell.
    item = snapshot(tree, "node_modules");
    return !item && item.error().failure == CodexCleanupFailure::contents ? 0 : 4;
  });
  EXPECT_EQ(status, 0);
}

// Two sparse files of 2^62 bytes each: their sum leaves the 64-bit range,
// which is refused as over budget, never counted as a negative size. ext4
// cannot hold such a file, so the tree lies on a tmpfs.
TEST(CodexFolderSnapshot, SizesThatOverflowTogetherAreOverBudget) {
  const TemporaryFolder tree;
  const int status = testing::runInPrivateMounts([&] {
    if (!testing::mountForTest("", tree.path())) return 3;
    // Sets the length without writing data, so the file takes up next to no memory on the tmpfs.
    const auto file = [&](const char* name, std::int64_t size) {
      const auto path = tree.file(std::string("node_modules/") + name);
      return ::truncate(path.c_str(), size) == 0;
    };
    // One such size fits, as the largest signed 64-bit value is 2^63 - 1. Two of them make 2^63,
    // which is one too many.
    constexpr std::int64_t huge = std::int64_t{1} << 62;
    if (!file("a.bin", huge)) return 4;
    auto item = snapshot(tree, "node_modules");
    // The first file has to pass alone, which shows that the sum is refused later and not the
    // single size.
    if (!item || item->logicalBytes != huge) return 1;
    if (!file("b.bin", huge)) return 4;
    item = snapshot(tree, "node_modules");
    return !item && item.error().failure == CodexCleanupFailure::budget ? 0 : 2;
  });
  EXPECT_EQ(status, 0) << "249: no private mount namespace; 3, 4: the tmpfs or a file failed";
}

TEST(CodexFolderSnapshot, StopsAtItsLimits) {
  const TemporaryFolder tree;
  tree.file("node_modules/a/b/c");  // four entries, the deepest at depth 3
  // Both limits are inclusive. The entries are node_modules, a, b and c, so 4 passes and 3 does
  // not; node_modules is at depth 0 and c at depth 3, so 3 passes and 2 does not.
  const struct {
    const char* name;
    std::size_t entries;
    std::size_t depth;
    bool passes;
  } cases[] = {
      {"entries at the limit", 4, 40, true},
      {"one entry more", 3, 40, false},
      {"depth at the limit", 100, 3, true},
      {"one level more", 100, 2, false},
  };
  for (const auto& c : cases) {
    const auto item = snapshot(tree, "node_modules", c.entries, c.depth);
    if (c.passes) {
      EXPECT_TRUE(item) << c.name;
    } else {
      ASSERT_FALSE(item) << c.name;
      EXPECT_EQ(item.error(), CodexCleanupError::of(CodexCleanupFailure::budget)) << c.name;
    }
  }

  CodexSnapshotSettings paths;
  // The lengths of the relative paths add up: 1 for "a" and 3 for "a/b" use the budget of 4
  // exactly, and the 5 of "a/b/c" would bring the total to 9.
  paths.pathBytes = std::string("a").size() + std::string("a/b").size();  // "a/b/c" is one too many
  EXPECT_EQ(snapshot(tree, "node_modules", 100, 40, paths).error().failure,
            CodexCleanupFailure::budget);

  // A clock that moves eleven seconds at every reading.
  CodexSnapshotSettings slow;
  auto now = std::chrono::steady_clock::now();
  // Time passes only when the walk looks at the clock, so the limit is reached without waiting.
  // The lambda keeps a reference to now, which must outlive the snapshot.
  slow.clock = [&now] { return now += std::chrono::seconds(11); };
  EXPECT_EQ(snapshot(tree, "node_modules", 100, 40, slow).error().failure,
            CodexCleanupFailure::budget);
}

TEST(CodexFolderSnapshot, NoticesAWriterDuringTheWalk) {
  // visited names the path at which the write happens. At "a/x" the folder a has already been
  // listed, so a new file there shows only if the folder is checked again afterwards.
  const struct {
    const char* name;
    const char* visited;
    std::function<void(const TemporaryFolder&)> write;
  } cases[] = {
      {"a new file in a listed folder", "a/x",
       [](const TemporaryFolder& t) { t.file("node_modules/a/new"); }},
      {"a file grows after its stamp", "a/x",
       [](const TemporaryFolder& t) { t.file("node_modules/a/x", "longer"); }},
      {"the folder replaced before it is opened", "a",
       [](const TemporaryFolder& t) {
         // The old folder is moved aside and not deleted: its inode stays in use, so the new
         // folder of the same name cannot be given the same number.
         std::filesystem::rename(t / "node_modules/a", t / "old");
         t.folder("node_modules/a");
       }},
  };
  for (const auto& c : cases) {
    const TemporaryFolder tree;
    tree.file("node_modules/a/x", "1");
    CodexSnapshotSettings settings;
    // Called from within the walk for the paths it visits, so the write falls at the same point in
    // each run and needs no second thread.
    settings.visited = [&](std::string_view path) {
      if (path == c.visited) c.write(tree);
    };
    const auto item = snapshot(tree, "node_modules", 100, 40, settings);
    ASSERT_FALSE(item) << c.name;
    // None of the written trees holds anything forbidden, so the error has to be changed and not
    // contents: the same folder could pass once it is left alone.
    EXPECT_EQ(item.error(), CodexCleanupError::of(CodexCleanupFailure::changed)) << c.name;
  }
}

}  // namespace
}  // namespace quarvel
