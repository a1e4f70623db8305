#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QuarvelCacheCleanup/DockerLocations.h"
#include "Support/TemporaryFolder.h"

// Where Docker's socket is looked for on Linux.

namespace quarvel {
namespace {

using testing::TemporaryFolder;

TEST(DockerLocations, LinuxSocketsAreDesktopThenRootlessThenEngine) {
  const ToolExecutables tools = ToolExecutables::forLinux();
  struct Case {
    const char* name;
    std::function<std::optional<std::string>(const TemporaryFolder&)> runtime;
    bool rootless;
  };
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
    if (item.rootless) expected.push_back((tree / "run").native() + "/docker.sock");
    expected.push_back("/var/run/docker.sock");
    EXPECT_EQ(locations.tool, tools.docker) << item.name;
    EXPECT_EQ(locations.sockets, expected) << item.name;
  }
}

TEST(DockerLocations, TheFirstExistingSocketIsChosen) {
  TemporaryFolder tree;
  const std::string runtime = tree.folder("run", 0700);
  auto locations =
      DockerLocations::forLinux(ToolExecutables::forLinux(), tree.folder("home").native(), runtime);
  locations.sockets.back() = (tree / "engine.sock").native();
  EXPECT_EQ(locations.existingSocket(), std::nullopt);
  tree.file("engine.sock");
  EXPECT_EQ(locations.existingSocket(), (tree / "engine.sock").native());
  tree.file("run/docker.sock");
  EXPECT_EQ(locations.existingSocket(), runtime + "/docker.sock");
  tree.file("home/.docker/desktop/docker.sock");
  EXPECT_EQ(locations.existingSocket(), tree.path().native() + "/home/.docker/desktop/docker.sock");
}

}  // namespace
}  // namespace quarvel
