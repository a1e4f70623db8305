#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "QuarvelTrash/TrashDemoEngine.h"
#include "Support/TemporaryFolder.h"
#include "TrashFixtures.h"
#include "TrashTestPrinting.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;
using Reason = TrashReviewFailure::Reason;
using Build = std::function<void(const TemporaryFolder& root)>;

const TrashAdvancedOptions withProjects{.includeProjectItems = true, .allowOwnedSharedWrite = false};
const TrashAdvancedOptions withSharedWrite{.includeProjectItems = false, .allowOwnedSharedWrite = true};

class TrashFolderSnapshotTest : public ::testing::Test {
 protected:
  // A snapshot of `name` inside `root`, a scope root of mode 0700.
  std::expected<TrashReviewItem, TrashReviewFailure> snapshot(
      const TemporaryFolder& root, const std::string& name,
      const TrashAdvancedOptions& options = {},
      const TrashReviewEnvironment& environment = {}) const {
    return TrashDemoEngine::snapshot(root.path().native(), name, options, context, environment);
  }

  TemporaryFolder home;
  LocationContext context = testing::contextFor(home.path());
};

struct RefusalCase {
  const char* name;
  Build build;
  TrashAdvancedOptions options;
  std::string picked;
  Reason reason;
  std::optional<std::string> at;  // the relative path reported
};

TEST_F(TrashFolderSnapshotTest, TheFirstBrokenRuleRefusesTheItemWhereItFired) {
  const RefusalCase cases[] = {
      {"a hidden file",
       [](auto& r) { r.file("item/.env", "x"); },
       {},
       "item",
       Reason::hidden,
       ".env"},
      {".git without project items",
       [](auto& r) { r.file("item/.git/HEAD", "x"); },
       {},
       "item",
       Reason::hidden,
       ".git"},
      {"a hidden name inside .git is tested again",
       [](auto& r) { r.file("item/.git/.secret", "x"); }, withProjects, "item", Reason::hidden,
       ".git/.secret"},
      {"a hidden name off the list", [](auto& r) { r.file("item/src/.npmrc", "x"); }, withProjects,
       "item", Reason::hidden, "src/.npmrc"},
      {".bin directly in a picked node_modules", [](auto& r) { r.folder("node_modules/.bin"); },
       withProjects, "node_modules", Reason::hidden, ".bin"},
      {"a Library folder",
       [](auto& r) { r.folder("item/sub/Library"); },
       {},
       "item",
       Reason::package,
       "sub/Library"},
      {"a photos library",
       [](auto& r) { r.folder("item/Trip.photoslibrary"); },
       {},
       "item",
       Reason::package,
       "Trip.photoslibrary"},
      {"an upper-case package extension",
       [](auto& r) { r.file("item/Tool.APP", "x"); },
       {},
       "item",
       Reason::package,
       "Tool.APP"},
      {"a link without project items",
       [](auto& r) {
         r.folder("item");
         r.link("/etc", "item/l");
       },
       {},
       "item",
       Reason::symlink,
       "l"},
      {"a .DS_Store link even with project items",
       [](auto& r) {
         r.file("item/a", "x");
         r.link("a", "item/.DS_Store");
       },
       withProjects, "item", Reason::symlink, ".DS_Store"},
      {"a .DS_Store that is a folder",
       [](auto& r) { r.folder("item/.DS_Store"); },
       {},
       "item",
       Reason::specialFile,
       ".DS_Store"},
      {"a hard link",
       [](auto& r) {
         r.file("item/a", "x");
         testing::hardLink(r / "item/a", r / "outside");
       },
       {},
       "item",
       Reason::hardLink,
       "a"},
      {"a named pipe",
       [](auto& r) {
         r.folder("item");
         testing::makeFifo(r / "item/pipe");
       },
       {},
       "item",
       Reason::specialFile,
       "pipe"},
      {"a group-writable folder",
       [](auto& r) { r.folder("item/sub", 0775); },
       {},
       "item",
       Reason::sharedWrite,
       "sub"},
      {"a group-writable picked folder",
       [](auto& r) { r.folder("item", 0775); },
       {},
       "item",
       Reason::sharedWrite,
       ""},
      {"an entry of another user",
       [](auto& r) {
         r.file("item/sub/a", "x");
         testing::giveToOtherUser(r / "item/sub/a");
       },
       {},
       "item",
       Reason::ownership,
       "sub/a"},
      {"a picked folder of another user",
       [](auto& r) {
         r.folder("item");
         testing::giveToOtherUser(r / "item");
       },
       {},
       "item",
       Reason::ownership,
       ""},
      {"a name that is not UTF-8 is reported at its folder",
       [](auto& r) { r.file("item/sub/bad\xff", "x"); },
       {},
       "item",
       Reason::specialFile,
       "sub"},
      {"13 levels below the picked folder",
       [](auto& r) { r.folder("item/" + testing::nestedFolders(13)); },
       {},
       "item",
       Reason::depthLimit,
       testing::nestedFolders(13)},
      {"a hidden picked name",
       [](auto& r) { r.folder(".item"); },
       {},
       ".item",
       Reason::hidden,
       ".item"},
      {"a picked Library",
       [](auto& r) { r.folder("Library"); },
       {},
       "Library",
       Reason::package,
       "Library"},
      {"a picked package",
       [](auto& r) { r.folder("Fotos.PhotosLibrary"); },
       {},
       "Fotos.PhotosLibrary",
       Reason::package,
       "Fotos.PhotosLibrary"},
      {"a picked folder that is gone", [](auto&) {}, {}, "item", Reason::unreadable, std::nullopt},
      {"a picked link to a folder",
       [](auto& r) {
         r.folder("real");
         r.link("real", "item");
       },
       withProjects, "item", Reason::unreadable, std::nullopt},
  };
  for (const RefusalCase& item : cases) {
    SCOPED_TRACE(item.name);
    TemporaryFolder root;
    item.build(root);
    const auto result = snapshot(root, item.picked, item.options);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), (TrashReviewFailure{item.reason, item.picked, item.at}));
  }
}

struct AcceptanceCase {
  const char* name;
  Build build;
  TrashAdvancedOptions options;
  std::string picked;
  std::int64_t files;
  std::int64_t bytes;
  std::vector<std::string> keys;  // every recorded path
};

std::vector<std::string> keysOf(const TrashReviewItem& item) {
  std::vector<std::string> keys;
  for (const auto& entry : item.tree) keys.push_back(entry.first);
  return keys;
}

TEST_F(TrashFolderSnapshotTest, AcceptedTreesRecordEveryEntryOnce) {
  const AcceptanceCase cases[] = {
      {".git with project items",
       [](auto& r) {
         r.file("item/.git/HEAD", "ref");
         r.file("item/a.txt", "hello");
       },
       withProjects,
       "item",
       2,
       8,
       {"", ".git", ".git/HEAD", "a.txt"}},
      {"node_modules/.bin with project items",
       [](auto& r) { r.file("item/web/node_modules/.bin/tool", "#!"); },
       withProjects,
       "item",
       1,
       2,
       {"", "web", "web/node_modules", "web/node_modules/.bin", "web/node_modules/.bin/tool"}},
      {".DS_Store files anywhere, without exceptions",
       [](auto& r) {
         r.file("item/.DS_Store", "1");
         r.file("item/sub/.DS_Store", "22");
       },
       {},
       "item",
       2,
       3,
       {"", ".DS_Store", "sub", "sub/.DS_Store"}},
      {"a link is recorded, not followed",
       [](auto& r) {
         r.file("outside/big", std::string(1000, 'x'));
         r.folder("item");
         r.link("../outside", "item/l");
       },
       withProjects,
       "item",
       0,
       0,
       {"", "l"}},
      {"group-writable entries with the exception",
       [](auto& r) {
         r.folder("item/sub", 0777);
         r.file("item/sub/f", "x", 0666);
         ::chmod((r / "item/sub/f").c_str(), 0666);
       },
       withSharedWrite,
       "item",
       1,
       1,
       {"", "sub", "sub/f"}},
      {"12 levels below the picked folder",
       [](auto& r) { r.folder("item/" + testing::nestedFolders(12)); },
       {},
       "item",
       0,
       0,
       [] {
         std::vector<std::string> keys{""};
         for (int level = 1; level <= 12; ++level) keys.push_back(testing::nestedFolders(level));
         return keys;
       }()},
  };
  for (const AcceptanceCase& item : cases) {
    SCOPED_TRACE(item.name);
    TemporaryFolder root;
    item.build(root);
    const auto result = snapshot(root, item.picked, item.options);
    ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(result.error());
    EXPECT_TRUE(result->isDirectory);
    EXPECT_EQ(result->name, item.picked);
    EXPECT_EQ(result->fileCount, item.files);
    EXPECT_EQ(result->logicalBytes, item.bytes);
    EXPECT_EQ(keysOf(*result), item.keys);
  }
}

TEST_F(TrashFolderSnapshotTest, StampsCarryIdentityModeAndLinkTargets) {
  TemporaryFolder root;
  root.file("item/f", "hello", 0640);
  ::chmod((root / "item/f").c_str(), 0640);
  root.link("../elsewhere", "item/l");
  const auto result = snapshot(root, "item", withProjects);
  ASSERT_TRUE(result.has_value()) << ::testing::PrintToString(result.error());

  struct stat file {};
  ASSERT_EQ(::lstat((root / "item/f").c_str(), &file), 0);
  const TrashTreeStamp& stamp = result->tree.at("f");
  EXPECT_EQ(stamp.identity, FileIdentity::of(file));
  EXPECT_EQ(stamp.mode, S_IFREG | 0640);
  EXPECT_EQ(stamp.bytes, 5);
  EXPECT_EQ(stamp.modifiedSeconds, file.st_mtim.tv_sec);
  EXPECT_EQ(stamp.modifiedNanos, file.st_mtim.tv_nsec);
  EXPECT_EQ(stamp.changedSeconds, file.st_ctim.tv_sec);
  EXPECT_EQ(stamp.changedNanos, file.st_ctim.tv_nsec);
  EXPECT_EQ(stamp.symbolicLinkTarget, std::nullopt);
  EXPECT_EQ(result->tree.at("l").symbolicLinkTarget, "../elsewhere");
  EXPECT_EQ(result->tree.at("l").bytes, 12);
  EXPECT_EQ(result->exceptions.symbolicLinks, 1);
}

TEST_F(TrashFolderSnapshotTest, LockedEntriesAreRefused) {
  struct LockCase {
    const char* name;
    std::string entry;
    int attribute;
  };
  for (const LockCase& item : {LockCase{"an immutable file", "f", FS_IMMUTABLE_FL},
                               LockCase{"an append-only file", "f", FS_APPEND_FL},
                               LockCase{"an immutable folder", "sub", FS_IMMUTABLE_FL}}) {
    SCOPED_TRACE(item.name);
    TemporaryFolder root;
    root.file("item/f", "x");
    root.folder("item/sub");
    const testing::ScopedAttribute locked(root / ("item/" + item.entry), item.attribute);
    const auto result = snapshot(root, "item");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), (TrashReviewFailure{Reason::locked, "item", item.entry}));
  }
}

TEST_F(TrashFolderSnapshotTest, TwoThousandEntriesWithTheFolderAreTheMost) {
  TemporaryFolder root;
  root.folder("item");
  for (int index = 0; index < 1999; ++index) root.file("item/f" + std::to_string(index));
  const auto full = snapshot(root, "item");
  ASSERT_TRUE(full.has_value()) << ::testing::PrintToString(full.error());
  EXPECT_EQ(full->tree.size(), 2000u);
  EXPECT_EQ(full->fileCount, 1999);

  root.file("item/one-more");
  const auto over = snapshot(root, "item");
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), (TrashReviewFailure{Reason::entryLimit, "item", ""}));
}

TEST_F(TrashFolderSnapshotTest, LongPathsExhaustTheMetadataBudget) {
  // Eleven folders of 250-byte names, then files of 250-byte names: each
  // file charges over 3,000 bytes, so about 670 of them use up 2 MiB.
  TemporaryFolder root;
  std::string chain = "item";
  for (int level = 0; level < 11; ++level) chain += "/" + std::string(249, 'a' + level) + "d";
  root.folder(chain);
  for (int index = 0; index < 700; ++index) {
    root.file(chain + "/" + std::string(240, 'f') + std::to_string(1000 + index));
  }
  const auto result = snapshot(root, "item");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().reason, Reason::metadataLimit);
  ASSERT_TRUE(result.error().relativePath.has_value());
  EXPECT_TRUE(result.error().relativePath->starts_with(chain.substr(5) + "/fff"))
      << *result.error().relativePath;
}

// A clock that stands still for `still` readings and then jumps past the
// limit; `onRead` runs at every reading, which the walk takes before it
// reads each next entry.
TrashReviewEnvironment clockEnvironment(int still, std::function<void(int)> onRead = {}) {
  auto readings = std::make_shared<int>(0);
  TrashReviewEnvironment environment;
  environment.clock = [=] {
    const int reading = ++*readings;
    if (onRead) onRead(reading);
    const auto start = std::chrono::steady_clock::time_point(std::chrono::hours(1));
    return reading <= still ? start : start + TrashDemoEngine::timeLimit;
  };
  return environment;
}

TEST_F(TrashFolderSnapshotTest, TheTimeLimitStopsTheWalkWhereItIs) {
  TemporaryFolder root;
  root.file("item/sub/f", "x");
  // Readings: the deadline, before the first entry of "item", before the
  // first entry of "sub": the limit is met inside "sub".
  const auto late = snapshot(root, "item", {}, clockEnvironment(2));
  ASSERT_FALSE(late.has_value());
  EXPECT_EQ(late.error(), (TrashReviewFailure{Reason::timeLimit, "item", "sub"}));
  EXPECT_TRUE(snapshot(root, "item", {}, clockEnvironment(1000)).has_value());
}

TEST_F(TrashFolderSnapshotTest, AnEntryMadeDuringTheWalkIsAChange) {
  TemporaryFolder root;
  root.file("item/a", "x");
  root.file("item/b", "x");
  const auto result = snapshot(root, "item", {}, clockEnvironment(1000, [&](int reading) {
                                 if (reading == 3) root.file("item/new", "x");
                               }));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), (TrashReviewFailure{Reason::changed, "item", std::nullopt}));
}

struct ChangeCase {
  const char* name;
  Build change;
};

TEST_F(TrashFolderSnapshotTest, AnyStampedChangeMakesAFreshSnapshotDiffer) {
  const ChangeCase cases[] = {
      {"a byte appended",
       [](auto& r) {
         const int fd = ::open((r / "item/sub/f").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
         ASSERT_EQ(::write(fd, "!", 1), 1);
         ::close(fd);
       }},
      {"a byte rewritten, times put back",
       [](auto& r) {
         struct stat before {};
         ::stat((r / "item/sub/f").c_str(), &before);
         const int fd = ::open((r / "item/sub/f").c_str(), O_WRONLY | O_CLOEXEC);
         ASSERT_EQ(::pwrite(fd, "X", 1, 0), 1);
         ::close(fd);
         const struct timespec times[2] = {before.st_atim, before.st_mtim};
         ::utimensat(AT_FDCWD, (r / "item/sub/f").c_str(), times, 0);
       }},
      {"touched",
       [](auto& r) {
         const struct timespec times[2] = {{1000, 0}, {1000, 0}};
         ::utimensat(AT_FDCWD, (r / "item/sub/f").c_str(), times, 0);
       }},
      {"chmod of a file", [](auto& r) { ::chmod((r / "item/sub/f").c_str(), 0400); }},
      {"chmod of a folder", [](auto& r) { ::chmod((r / "item/sub").c_str(), 0500); }},
      {"a new file", [](auto& r) { r.file("item/sub/new", ""); }},
      {"a rename", [](auto& r) { std::filesystem::rename(r / "item/sub/f", r / "item/sub/g"); }},
      {"a change of group only",
       [](auto& r) { ::lchown((r / "item/sub/f").c_str(), -1, testing::otherUser); }},
  };
  for (const ChangeCase& item : cases) {
    SCOPED_TRACE(item.name);
    TemporaryFolder root;
    root.file("item/sub/f", "content", 0600);
    const auto reviewed = snapshot(root, "item");
    ASSERT_TRUE(reviewed.has_value());
    const auto again = snapshot(root, "item");
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->tree, reviewed->tree);

    // Past the file system's timestamp granularity, so that only the
    // change itself can tell the stamps apart.
    ::usleep(20'000);
    item.change(root);
    const auto fresh = snapshot(root, "item");
    ASSERT_TRUE(fresh.has_value()) << ::testing::PrintToString(fresh.error());
    EXPECT_NE(fresh->tree, reviewed->tree);
  }
}

TEST_F(TrashFolderSnapshotTest, AnotherMountInsideOrAtThePickedFolderIsAnotherVolume) {
  struct MountCase {
    const char* name;
    std::string source;  // empty: a fresh tmpfs
    std::string target;
    std::string at;
    bool file = false;  // the target is a file, bound over by a file
  };
  for (const MountCase& item :
       {MountCase{"a tmpfs inside", "", "item/sub/mnt", "sub/mnt"},
        MountCase{"a bind mount inside", "elsewhere", "item/bind", "bind"},
        MountCase{"a bind mount of the folder itself", "elsewhere", "item", ""},
        MountCase{"a file bind-mounted inside", "elsewhere/f", "item/sub/g.txt", "sub/g.txt",
                  true}}) {
    SCOPED_TRACE(item.name);
    TemporaryFolder root;
    root.file("elsewhere/f", "x");
    if (item.file) {
      root.file(item.target, "mine");
    } else {
      root.folder(item.target);
    }
    const int status = testing::runInPrivateMounts([&] {
      const std::string source = item.source.empty() ? "" : (root / item.source).native();
      if (!testing::mountForTest(source, root / item.target)) return 10;
      const auto result = snapshot(root, "item");
      if (result.has_value()) return 11;
      return result.error() == TrashReviewFailure{Reason::volume, "item", item.at} ? 0 : 12;
    });
    EXPECT_EQ(status, 0);
  }
}

}  // namespace
}  // namespace quarvel
