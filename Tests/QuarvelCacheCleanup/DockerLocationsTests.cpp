/*
 * Checks the Linux side of finding Docker's socket: which paths are tried, which of them is
 * chosen, and whether a choice still holds later. forLinux builds an ordered table, checkedSocket
 * takes the first entry that passes, and stillChecked puts the result to the test again. The
 * checks look at owner, mode and links, so the fixtures are real folders and bound sockets in a
 * temporary tree. The tests have to run as root, because they hand a socket to another user and
 * expect one made by this process to count as root's.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QuarvelCacheCleanup/DockerLocations.h"
#include "Support/BoundSocket.h"
#include "Support/TemporaryFolder.h"

// Where Docker's socket is looked for on Linux.

namespace quarvel {
namespace {

using testing::BoundSocket;
using testing::TemporaryFolder;

TEST(DockerLocations, LinuxSocketsAreDesktopThenRootlessThenEngine) {
  const ToolExecutables tools = ToolExecutables::forLinux();
  struct Case {
    const char* name;
    // No value means no runtime folder; an empty string is a marker that the loop below turns into
    // a folder judged for another user.
    std::function<std::optional<std::string>(const TemporaryFolder&)> runtime;
    bool rootless;
  };
  // The first folder ends in a slash, which dividing by an empty path appends, and the expected
  // path still has a single slash before docker.sock.
  const std::vector<Case> cases = {
      {"a private runtime folder",
       [](const TemporaryFolder& t) { return (t.folder("run", 0700) / "").native(); }, true},
      {"no runtime folder", [](const TemporaryFolder&) { return std::nullopt; }, false},
      {"a runtime folder that does not exist",
       [](const TemporaryFolder& t) { return (t / "gone").native(); }, false},
      {"a relative runtime folder", [](const TemporaryFolder&) { return std::string("run"); },
       false},
      {"others may enter it",
       [](const TemporaryFolder& t) { return t.folder("run", 0755).native(); }, false},
      {"the group may write to it",
       [](const TemporaryFolder& t) { return t.folder("run", 0770).native(); }, false},
      {"a link to a private folder",
       [](const TemporaryFolder& t) {
         t.folder("real", 0700);
         return t.link(t.path().native() + "/real", "run").native();
       },
       false},
      // Judged for another user, the folder is not theirs.
      {"someone else's folder", [](const TemporaryFolder&) { return std::string(); }, false},
  };
  for (const auto& item : cases) {
    TemporaryFolder tree;
    std::optional<std::string> runtime = item.runtime(tree);
    uid_t user = ::geteuid();
    if (runtime && runtime->empty()) {  // someone else's
      runtime = tree.folder("run", 0700).native();
      user = testing::otherUser;
    }
    const auto locations = DockerLocations::forLinux(tools, "/home/ana", runtime, user);
    std::vector<std::string> expected = {"/home/ana/.docker/desktop/docker.sock"};
    // The rootless entry is the one that depends on the runtime folder: the private folder gives
    // four paths, the other cases give three in the same order.
    if (item.rootless) expected.push_back((tree / "run").native() + "/docker.sock");
    expected.push_back("/run/docker.sock");
    expected.push_back("/var/run/docker.sock");
    EXPECT_EQ(locations.tool, tools.docker) << item.name;
    EXPECT_EQ(locations.sockets, expected) << item.name;
  }
}

TEST(DockerLocations, TheFirstSocketThatPassesItsCheckIsChosen) {
  TemporaryFolder tree;
  const std::string runtime = tree.folder("run", 0700);
  auto locations =
      DockerLocations::forLinux(ToolExecutables::forLinux(), tree.folder("home").native(), runtime);
  // Drops /var/run/docker.sock from the four entries and puts a path in the tree where
  // /run/docker.sock stood, so a daemon on the machine cannot affect the choice.
  locations.sockets.resize(3);
  locations.sockets.back() = (tree / "engine.sock").native();
  EXPECT_EQ(locations.checkedSocket(), std::nullopt);
  EXPECT_EQ(locations.socketsTried(), locations.sockets);
  // The sockets are bound from the last entry to the first, and the earlier ones stay open, so
  // each change of answer comes from the order of the table.
  const BoundSocket engine((tree / "engine.sock").native());
  EXPECT_EQ(locations.checkedSocket()->path, (tree / "engine.sock").native());
  const BoundSocket rootless(runtime + "/docker.sock");
  EXPECT_EQ(locations.checkedSocket()->path, runtime + "/docker.sock");
  tree.folder("home/.docker/desktop");
  const BoundSocket desktop(tree.path().native() + "/home/.docker/desktop/docker.sock");
  EXPECT_EQ(locations.checkedSocket()->path,
            tree.path().native() + "/home/.docker/desktop/docker.sock");
  // The list ends at the entry that passed: one path here, three when nothing passed.
  EXPECT_EQ(locations.socketsTried(),
            std::vector<std::string>{tree.path().native() + "/home/.docker/desktop/docker.sock"});
}

// What stands at the socket's path, and whose it is.
TEST(DockerSocket, OnlyARealSocketOfTheUserOrRootInAFolderReachedWithoutLinksCounts) {
  struct Case {
    const char* name;
    // The caller owns the optional, so the socket object outlives make and is still there during
    // the check.
    std::function<std::string(const TemporaryFolder&, std::optional<BoundSocket>&)> make;
    uid_t user;
    bool accepted;
  };
  const auto bound = [](const TemporaryFolder& t, std::optional<BoundSocket>& socket) {
    socket.emplace((t / "engine/docker.sock").native());
    return (t / "engine/docker.sock").native();
  };
  const std::vector<Case> cases = {
      {"the user's socket", bound, ::geteuid(), true},
      {"root's socket, for another user", bound, testing::otherUser, true},
      {"someone else's socket",
       [&](const TemporaryFolder& t, std::optional<BoundSocket>& socket) {
         const std::string path = bound(t, socket);
         EXPECT_EQ(::lchown(path.c_str(), testing::otherUser, testing::otherUser), 0);
         return path;
       },
       ::geteuid(), false},
      {"a plain file",
       [](const TemporaryFolder& t, std::optional<BoundSocket>&) {
         return t.file("engine/docker.sock").native();
       },
       ::geteuid(), false},
      {"a link to a socket",
       [&](const TemporaryFolder& t, std::optional<BoundSocket>& socket) {
         bound(t, socket);
         return t.link((t / "engine/docker.sock").native(), "other/docker.sock").native();
       },
       ::geteuid(), false},
      {"a socket in a folder reached through a link",
       [&](const TemporaryFolder& t, std::optional<BoundSocket>& socket) {
         bound(t, socket);
         t.link((t / "engine").native(), "through");
         return (t / "through/docker.sock").native();
       },
       ::geteuid(), false},
      {"nothing",
       [](const TemporaryFolder& t, std::optional<BoundSocket>&) {
         return (t.folder("engine") / "docker.sock").native();
       },
       ::geteuid(), false},
  };
  for (const auto& item : cases) {
    TemporaryFolder tree;
    tree.folder("engine");
    // Declared after tree, so it is destroyed before the folder it is bound in.
    std::optional<BoundSocket> socket;
    const std::string path = item.make(tree, socket);
    EXPECT_EQ(DockerSocket::check(path, item.user).has_value(), item.accepted) << item.name;
  }
}

// Between the choice and each spawn: a daemon that restarts makes a new
// socket in the same folder; a folder put in place of the checked one, or a
// file in place of the socket, is refused.
TEST(DockerSocket, RightBeforeASpawnTheFolderMustBeTheOneChecked) {
  TemporaryFolder tree;
  const std::string runtime = tree.folder("run", 0700);
  const auto locations =
      DockerLocations::forLinux(ToolExecutables::forLinux(), tree.folder("home").native(), runtime);
  std::optional<BoundSocket> socket(std::in_place, runtime + "/docker.sock");
  const auto chosen = locations.checkedSocket();
  ASSERT_TRUE(chosen.has_value());
  ASSERT_EQ(chosen->path, runtime + "/docker.sock");
  EXPECT_TRUE(chosen->stillChecked());

  socket.reset();
  // Closing a Unix socket leaves its name in the file system, and binding to an existing name
  // fails. The name has to go before the next bind; remove accepts that it may be gone already.
  std::filesystem::remove(runtime + "/docker.sock");
  EXPECT_FALSE(chosen->stillChecked());
  socket.emplace(runtime + "/docker.sock");
  // The socket is a new file, so the choice is tied to the folder and not to one socket file.
  EXPECT_TRUE(chosen->stillChecked()) << "restarted daemon";

  std::filesystem::remove(runtime + "/docker.sock");
  tree.file("run/docker.sock");
  EXPECT_FALSE(chosen->stillChecked()) << "a file in its place";

  // Another private folder under the checked name, with a socket of the user.
  std::filesystem::rename(runtime, (tree / "run-checked").native());
  // Renaming keeps the checked folder alive, so the new one cannot receive the same inode number.
  // Mode and owner are the same, which leaves identity as the difference.
  tree.folder("run", 0700);
  const BoundSocket swapped(runtime + "/docker.sock");
  EXPECT_FALSE(chosen->stillChecked()) << "a folder in its place";
  // The table still knows the folder whose privacy it checked.
  EXPECT_NE(locations.checkedSocket().value_or(DockerSocket{}).path, runtime + "/docker.sock");
}

}  // namespace
}  // namespace quarvel
