/*
 * Checks the life of a private folder: where it is made, which mode it gets, what its destruction
 * removes, and how leftovers of earlier runs are swept from the shared place. The fixture builds
 * candidate places, good and bad, and the tests hand them over as temporary, runtime and shared
 * place, tried in that order. Destruction is tested by closing an inner block and then looking at
 * the path saved from it. Giving folders to another user needs root, so the fixture's set-up fails
 * for other users.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QuarvelCore/Uuid.h"
#include "QuarvelSystem/PrivateFolder.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using testing::otherUser;
using testing::TemporaryFolder;

// Each test gets its own tree of places. If a chown in SetUp fails, GoogleTest skips the test
// body, so no test runs against a place with the wrong owner.
class PrivateFolderTest : public ::testing::Test {
 protected:
  // The places of the cases: good ones, and ones each check must refuse.
  void SetUp() override {
    tree.folder("temporary", 0700);
    tree.folder("runtime", 0700);
    // The sticky bit stops users from renaming or deleting each other's entries in a folder that
    // everyone can write to. "everyone" below differs from this place only in lacking that bit.
    tree.folder("shared", 01777);
    tree.folder("groupWritable", 0770);
    tree.folder("runtimeOpen", 0755);
    tree.folder("foreign", 0700);
    tree.folder("foreignRuntime", 0700);
    tree.folder("everyone", 0777);
    // The mode is right for a shared place, so only its owner can be the reason to refuse it.
    tree.folder("foreignShared", 01777);
    ASSERT_EQ(::chown((tree / "foreign").c_str(), otherUser, otherUser), 0);
    ASSERT_EQ(::chown((tree / "foreignRuntime").c_str(), otherUser, otherUser), 0);
    ASSERT_EQ(::chown((tree / "foreignShared").c_str(), otherUser, otherUser), 0);
    // Both links point at places that are good in themselves. A refusal therefore comes from the
    // link and not from what it leads to.
    tree.link(tree / "temporary", "linked");
    tree.link(tree / "shared", "linkedShared");
    tree.file("file", "");
  }

  // A null name means that the place is not configured. That differs from "missing", which gives a
  // real path with nothing at it.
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
  // A bad place is skipped without an error, and the next one is tried; ENOENT comes back only
  // when none is left. The row with "shared" as the temporary place shows that the roles differ: a
  // sticky folder open to everyone is good only as the shared place.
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
      // The folder lives in this inner block so that its destructor has run by the time the path
      // is looked up after it. A refused case leaves through continue, as it has no path to check.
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
      // The round trip demands the spelling that toString produces. The sweep for leftovers
      // ignores names in lower case, so a folder made with such a name would not be cleaned up
      // after a killed run.
      EXPECT_EQ(Uuid::fromString(uuid)->toString(), uuid);  // upper case
      struct stat status {};
      // lstat does not follow links, so a symbolic link to a folder would fail the check for a
      // directory. The mask 07777 includes the sticky and set-id bits, which must be clear too.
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
  // With this umask a plain mkdir with 0700 yields 0500, since 0277 takes away the owner's write
  // bit. The mode must hence be corrected after creation. The umask is restored before the
  // assertions, so a failure cannot carry it into later tests.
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
  // The same umask is used with only the temporary place configured, so the mode is also checked
  // where no sticky folder is involved.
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
  // This file is the witness: a clean-up that followed either link below would delete it.
  const auto outside = tree.file("outside/kept", "keep me");
  std::string path;
  {
    auto folder =
        PrivateFolder::create("Quarvel-Test-", {at("temporary"), std::nullopt, ::geteuid()});
    ASSERT_TRUE(folder.has_value()) << folder.error();
    path = folder->path();
    // Nested folders and names starting with a dot make sure that removal goes down the whole tree
    // and skips nothing hidden.
    std::filesystem::create_directories(path + "/.docker/contexts/meta");
    testing::run("echo x > " + path + "/.docker/config.json");
    testing::run("echo x > " + path + "/.docker/contexts/meta/a");
    // One link sits at the top and one a level deeper, so both the first step and the recursion
    // must remove a link as a link.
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
  // The result is a number instead of assertions: 10 if the folder could not be made, 11 if a
  // mount failed, 1 or 2 if the bound folder or file lost its content, and 0 if both survived.
  const int status = testing::runInPrivateMounts([&] {
    std::string path;
    {
      auto folder =
          PrivateFolder::create("Quarvel-Test-", {at("temporary"), std::nullopt, ::geteuid()});
      if (!folder) return 10;
      path = folder->path();
      // Mount points must exist first and be of the same kind: a folder for the bound folder and a
      // file for the bound file.
      std::filesystem::create_directories(path + "/a/bound");
      testing::run("echo x > " + path + "/a/file");
      if (!testing::mountForTest(kept.parent_path(), path + "/a/bound")) return 11;
      if (!testing::mountForTest(keptFile, path + "/a/file")) return 11;
    }
    // The block has closed, so clean-up has run with the mounts still in place. The originals are
    // read by their own paths; deleting through the bound folder or emptying the bound file would
    // show here.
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
    // The private folder moves away and a new, empty one takes its path. Removing by path alone
    // would delete the newcomer. The file added to the moved folder makes the later check for
    // emptiness mean something.
    std::filesystem::rename(path, tree / "moved");
    std::filesystem::create_directory(path);
    tree.file("moved/inside", "");
  }
  // The folder it made is emptied wherever it went; the stranger is kept.
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(std::filesystem::is_empty(tree / "moved"));
}

// What a run killed before its clean-up leaves in the shared place goes once
// it is a day old, empty and still exactly what a run makes; anything else
// there stays.
TEST_F(PrivateFolderTest, RemovesOnlyOldEmptyLeftoversOfTheUserInTheSharedPlace) {
  // One reading of the clock serves both for ageing the entries and as the sweep's present, so the
  // age limit does not depend on how long the test takes.
  const auto now = std::chrono::system_clock::now();
  const auto day = std::chrono::hours(24);
  const auto olderThanADay = now - day - std::chrono::minutes(1);
  const std::string prefix = "Quarvel-Test-";
  // Sets access and modification time to one minute past the limit. The no-follow flag ages a link
  // itself; otherwise its target would be changed and the link would stay young.
  const auto age = [&](const std::string& relative) {
    const timespec old[2] = {{std::chrono::system_clock::to_time_t(olderThanADay), 0},
                             {std::chrono::system_clock::to_time_t(olderThanADay), 0}};
    return ::utimensat(AT_FDCWD, (tree / relative).c_str(), old, AT_SYMLINK_NOFOLLOW);
  };
  // Making an entry is a function so that the table can be written first and the folders created
  // later, all before any is aged.
  struct Case {
    const char* what;
    std::function<std::string()> make;  // the name made in the shared place
    bool removed;
  };
  // Makes a folder with exactly the name and mode of a real run. Most cases start here and then
  // change one thing.
  const auto leftover = [&](mode_t mode = 0700) {
    const std::string name = prefix + Uuid::unique().toString();
    tree.folder("shared/" + name, mode);
    return name;
  };
  const Case cases[] = {
      {"an old empty one", [&] { return leftover(); }, true},
      {"an old one with something inside",
       [&] {
         const std::string name = leftover();
         tree.file("shared/" + name + "/out", "partial");
         return name;
       },
       false},
      {"an old one others may read", [&] { return leftover(0755); }, false},
      {"an old one of another user",
       [&] {
         const std::string name = leftover();
         // ASSERT macros return without a value and cannot be used in a lambda that returns a
         // string, so the failure is recorded and the name still returned.
         if (::chown((tree / ("shared/" + name)).c_str(), otherUser, otherUser) != 0) {
           ADD_FAILURE() << "chown needs root (CI runs as root)";
         }
         return name;
       },
       false},
      {"an old one named in lower case",
       [&] {
         std::string uuid = Uuid::unique().toString();
         // The cast to unsigned char is needed because tolower is undefined for negative char
         // values.
         for (auto& c : uuid) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
         const std::string name = prefix + uuid;
         tree.folder("shared/" + name, 0700);
         return name;
       },
       false},
      {"an old one of another program",
       [&] {
         const std::string name = "Other-" + Uuid::unique().toString();
         tree.folder("shared/" + name, 0700);
         return name;
       },
       false},
      {"an old link to an empty folder of the user",
       [&] {
         // The target is empty, owner-only and the user's, so the link itself must be what spares
         // the entry.
         const std::string name = prefix + Uuid::unique().toString();
         tree.folder("target", 0700);
         tree.link(tree / "target", "shared/" + name);
         return name;
       },
       false},
  };
  std::vector<std::pair<const Case*, std::string>> names;
  // The pointers stay valid because the table outlives this list. Ageing waits for the next loop,
  // since writing a file into a folder renews the folder's modification time.
  for (const Case& item : cases) names.emplace_back(&item, item.make());
  // Every one was last changed more than a day ago, but for one made now.
  for (const auto& [item, name] : names) ASSERT_EQ(age("shared/" + name), 0) << item->what;
  // Made after the ageing loop, so it matches a removable leftover in everything but age.
  const std::string young = leftover();

  PrivateFolderPlaces places{at("temporary"), at("runtime"), ::geteuid(), at("shared")};
  // The return value counts the removed folders: of all the entries only the first case qualifies.
  EXPECT_EQ(PrivateFolder::removeLeftovers(prefix, places, day, now), 1);
  for (const auto& [item, name] : names) {
    // symlink_status looks at the link itself, so a removed link is noticed even though its target
    // still exists.
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(tree / ("shared/" + name))),
              !item->removed)
        << item->what;
  }
  EXPECT_TRUE(std::filesystem::exists(tree / ("shared/" + young))) << "a young one stays";
  EXPECT_TRUE(std::filesystem::exists(tree / "target"));

  // Only the shared place is swept, and only when it keeps others out.
  const std::string elsewhere = prefix + Uuid::unique().toString();
  tree.folder("temporary/" + elsewhere, 0700);
  tree.folder("everyone/" + elsewhere, 0700);
  for (const std::string folder : {"temporary", "everyone"}) {
    ASSERT_EQ(age(folder + "/" + elsewhere), 0);
  }
  // The only removable entry went in the first sweep. The temporary place holds a perfect
  // leftover, yet the count is zero because that place is not searched.
  EXPECT_EQ(PrivateFolder::removeLeftovers(prefix, places, day, now), 0);
  // Without the sticky bit the place is not swept at all, although the aged folder in it would
  // otherwise qualify.
  places.shared = at("everyone");
  EXPECT_EQ(PrivateFolder::removeLeftovers(prefix, places, day, now), 0);
  EXPECT_TRUE(std::filesystem::exists(tree / ("temporary/" + elsewhere)));
  EXPECT_TRUE(std::filesystem::exists(tree / ("everyone/" + elsewhere)));
}

}  // namespace
}  // namespace quarvel
