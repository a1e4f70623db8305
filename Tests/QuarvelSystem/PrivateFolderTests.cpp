#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "QuarvelCore/Uuid.h"
#include "QuarvelSystem/PrivateFolder.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using testing::otherUser;
using testing::TemporaryFolder;

class PrivateFolderTest : public ::testing::Test {
 protected:
  // The places of the cases: good ones, and ones each check must refuse.
  void SetUp() override {
    tree.folder("temporary", 0700);
    tree.folder("runtime", 0700);
    tree.folder("shared", 01777);
    tree.folder("groupWritable", 0770);
    tree.folder("runtimeOpen", 0755);
    tree.folder("foreign", 0700);
    tree.folder("foreignRuntime", 0700);
    tree.folder("everyone", 0777);
    tree.folder("foreignShared", 01777);
    ASSERT_EQ(::chown((tree / "foreign").c_str(), otherUser, otherUser), 0);
    ASSERT_EQ(::chown((tree / "foreignRuntime").c_str(), otherUser, otherUser), 0);
    ASSERT_EQ(::chown((tree / "foreignShared").c_str(), otherUser, otherUser), 0);
    tree.link(tree / "temporary", "linked");
    tree.link(tree / "shared", "linkedShared");
    tree.file("file", "");
  }

  std::optional<std::string> at(const char* name) const {
    if (name == nullptr) return std::nullopt;
    return (tree / name).string();
  }

  TemporaryFolder tree;
};

TEST_F(PrivateFolderTest, IsMadeInTheFirstPlaceThatKeepsItTheUsersAlone) {
  struct Case {
    const char* temporary;
    const char* runtime;
    const char* shared;
    const char* chosen;  // nullptr: refused with ENOENT
  };
  const Case cases[] = {
      {"temporary", "runtime", "shared", "temporary"},
      {nullptr, "runtime", "shared", "runtime"},
      {"missing", "runtime", nullptr, "runtime"},
      {"shared", "runtime", nullptr, "runtime"},
      {"groupWritable", "runtime", nullptr, "runtime"},
      {"foreign", "runtime", nullptr, "runtime"},
      {"linked", "runtime", nullptr, "runtime"},
      {"file", "runtime", nullptr, "runtime"},
      // The runtime folder must be 0700 exactly.
      {nullptr, "runtimeOpen", nullptr, nullptr},
      {nullptr, "foreignRuntime", nullptr, nullptr},
      {nullptr, "linked", nullptr, nullptr},
      {nullptr, nullptr, nullptr, nullptr},
      // Neither the temporary nor the runtime folder: a folder of its own in
      // the shared place, only when that has the sticky bit.
      {nullptr, nullptr, "shared", "shared"},
      {"groupWritable", "runtimeOpen", "shared", "shared"},
      {nullptr, nullptr, "everyone", nullptr},
      {nullptr, nullptr, "groupWritable", nullptr},
      {nullptr, nullptr, "foreignShared", nullptr},
      {nullptr, nullptr, "linkedShared", nullptr},
      {nullptr, nullptr, "missing", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.temporary ? c.temporary : "-") + " " +
                 (c.runtime ? c.runtime : "-") + " " + (c.shared ? c.shared : "-"));
    const PrivateFolderPlaces places{at(c.temporary), at(c.runtime), ::geteuid(), at(c.shared)};
    std::string path;
    {
      auto folder = PrivateFolder::create("Quarvel-Test-", places);
      if (c.chosen == nullptr) {
        ASSERT_FALSE(folder.has_value());
        EXPECT_EQ(folder.error(), ENOENT);
        continue;
      }
      ASSERT_TRUE(folder.has_value()) << folder.error();
      path = folder->path();
      const std::string prefix = (tree / c.chosen).string() + "/Quarvel-Test-";
      ASSERT_TRUE(path.starts_with(prefix)) << path;
      const std::string uuid = path.substr(prefix.size());
      ASSERT_TRUE(Uuid::fromString(uuid).has_value()) << uuid;
      EXPECT_EQ(Uuid::fromString(uuid)->toString(), uuid);  // upper case
      struct stat status {};
      ASSERT_EQ(::lstat(path.c_str(), &status), 0);
      EXPECT_TRUE(S_ISDIR(status.st_mode));
      EXPECT_EQ(status.st_mode & 07777, 0700u);
      EXPECT_EQ(status.st_uid, ::geteuid());
    }
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

// The shared place is used whatever the umask, and the folder made there is
// the user's alone.
TEST_F(PrivateFolderTest, AFolderInTheSharedPlaceIsOwnerOnlyWhateverTheUmask) {
  const mode_t previous = ::umask(0277);
  auto folder = PrivateFolder::create("Quarvel-Test-",
                                      {std::nullopt, std::nullopt, ::geteuid(), at("shared")});
  ::umask(previous);
  ASSERT_TRUE(folder.has_value()) << folder.error();
  struct stat status {};
  ASSERT_EQ(::lstat(folder->path().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0700u);
  EXPECT_EQ(status.st_uid, ::geteuid());
}

TEST_F(PrivateFolderTest, TheModeIsOwnerOnlyWhateverTheUmask) {
  const mode_t previous = ::umask(0277);
  auto folder =
      PrivateFolder::create("Quarvel-Test-", {at("temporary"), std::nullopt, ::geteuid()});
  ::umask(previous);
  ASSERT_TRUE(folder.has_value()) << folder.error();
  struct stat status {};
  ASSERT_EQ(::stat(folder->path().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0700u);
}

TEST_F(PrivateFolderTest, RemovesWhatWasWrittenInsideWithoutFollowingLinksOut) {
  const auto outside = tree.file("outside/kept", "keep me");
  std::string path;
  {
    auto folder =
        PrivateFolder::create("Quarvel-Test-", {at("temporary"), std::nullopt, ::geteuid()});
    ASSERT_TRUE(folder.has_value()) << folder.error();
    path = folder->path();
    std::filesystem::create_directories(path + "/.docker/contexts/meta");
    testing::run("echo x > " + path + "/.docker/config.json");
    testing::run("echo x > " + path + "/.docker/contexts/meta/a");
    std::filesystem::create_directory_symlink(outside.parent_path(), path + "/out");
    std::filesystem::create_directory_symlink(outside.parent_path(), path + "/.docker/out");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(testing::readWhole(outside), "keep me");
}

// A folder and a file of this file system bound inside the private folder:
// the same device, another mount. Neither is emptied or removed.
TEST_F(PrivateFolderTest, NeverRemovesWhatIsMountedInside) {
  const auto kept = tree.file("outside/kept", "keep me");
  const auto keptFile = tree.file("outsideFile", "keep me too");
  const int status = testing::runInPrivateMounts([&] {
    std::string path;
    {
      auto folder =
          PrivateFolder::create("Quarvel-Test-", {at("temporary"), std::nullopt, ::geteuid()});
      if (!folder) return 10;
      path = folder->path();
      std::filesystem::create_directories(path + "/a/bound");
      testing::run("echo x > " + path + "/a/file");
      if (!testing::mountForTest(kept.parent_path(), path + "/a/bound")) return 11;
      if (!testing::mountForTest(keptFile, path + "/a/file")) return 11;
    }
    if (testing::readWhole(kept) != "keep me") return 1;
    if (testing::readWhole(keptFile) != "keep me too") return 2;
    return 0;
  });
  EXPECT_EQ(status, 0) << "249: no private mount namespace (the test must run as root)";
}

TEST_F(PrivateFolderTest, LeavesAFolderThatTookItsNameAlone) {
  std::string path;
  {
    auto folder =
        PrivateFolder::create("Quarvel-Test-", {at("temporary"), std::nullopt, ::geteuid()});
    ASSERT_TRUE(folder.has_value()) << folder.error();
    path = folder->path();
    std::filesystem::rename(path, tree / "moved");
    std::filesystem::create_directory(path);
    tree.file("moved/inside", "");
  }
  // The folder it made is emptied wherever it went; the stranger is kept.
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(std::filesystem::is_empty(tree / "moved"));
}

}  // namespace
}  // namespace quarvel
