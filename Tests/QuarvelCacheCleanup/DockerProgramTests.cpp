/*
 * Checks how one of two Docker programs is picked, the system's or the one under /usr/local, and
 * that a picked local program stays tied to the file that was checked. Each fixture is a small
 * root in a temporary folder that is passed in as the start of the paths, so a Docker installed on
 * the machine plays no part. The second test goes on from the choice to a real run of a fake
 * program through the probe. The tests have to run as root: they change owners, and files made by
 * this process must count as root's.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "DockerTestPrinting.h"
#include "FakeDocker.h"
#include "QuarvelCacheCleanup/DockerLocations.h"
#include "QuarvelCacheCleanup/DockerProgram.h"
#include "QuarvelCacheCleanup/DockerReadOnlyProbe.h"
#include "Support/TemporaryFolder.h"

// Which Docker program the readings run, judged below fixture roots.

namespace quarvel {
namespace {

using testing::TemporaryFolder;

const ToolExecutables tools = ToolExecutables::forLinux();

// A root with /usr/local/bin/docker as Docker's static binary installs it.
void installLocal(const TemporaryFolder& root, const std::string& content = "#!/bin/sh\n") {
  for (const char* folder : {"usr", "usr/local", "usr/local/bin"}) root.folder(folder, 0755);
  root.file("usr/local/bin/docker", content, 0755);
}

void own(const std::filesystem::path& path, uid_t user, gid_t group) {
  // ASSERT_EQ returns from this helper alone; the caller goes on after a failed change of owner,
  // with the failure recorded.
  ASSERT_EQ(::lchown(path.c_str(), user, group), 0) << path;
}

TEST(DockerProgram, TheLocalInstallCountsOnlyWithoutTheSystemsAndWhenRootAloneMayChangeIt) {
  struct Case {
    const char* name;
    std::function<void(const TemporaryFolder&)> make;
    bool local;  // chosen: /usr/local/bin/docker; else /usr/bin/docker
  };
  // The refusals touch the mode or owner of a folder as high up as /usr, the mode or owner of the
  // file, or its kind. The system's path wins as soon as something stands there, even a link that
  // leads nowhere.
  const std::vector<Case> cases = {
      {"only the local install", [](const TemporaryFolder& root) { installLocal(root); }, true},
      {"the system's program is there",
       [](const TemporaryFolder& root) {
         installLocal(root);
         root.file("usr/bin/docker", "#!/bin/sh\n", 0755);
       },
       false},
      {"the system's program is a dangling link",
       [](const TemporaryFolder& root) {
         installLocal(root);
         root.link("/nowhere/docker", "usr/bin/docker");
       },
       false},
      {"neither", [](const TemporaryFolder&) {}, false},
      {"a root:staff 2775 /usr/local/bin",
       [](const TemporaryFolder& root) {
         installLocal(root);
         own(root / "usr/local/bin", 0, 50);
         ::chmod((root / "usr/local/bin").c_str(), 02775);
       },
       false},
      {"a folder others may write to",
       [](const TemporaryFolder& root) {
         installLocal(root);
         ::chmod((root / "usr/local").c_str(), 0757);
       },
       false},
      {"a folder of another user",
       [](const TemporaryFolder& root) {
         installLocal(root);
         own(root / "usr", testing::otherUser, testing::otherUser);
       },
       false},
      {"the file is another user's",
       [](const TemporaryFolder& root) {
         installLocal(root);
         own(root / "usr/local/bin/docker", testing::otherUser, 0);
       },
       false},
      {"the group may write to the file",
       [](const TemporaryFolder& root) {
         installLocal(root);
         ::chmod((root / "usr/local/bin/docker").c_str(), 0775);
       },
       false},
      {"a link to a root-owned program",
       [](const TemporaryFolder& root) {
         for (const char* folder : {"usr", "usr/local", "usr/local/bin", "opt"}) {
           root.folder(folder, 0755);
         }
         root.file("opt/docker", "#!/bin/sh\n", 0755);
         // The target and the folders have the right owner and mode, so the link itself is what
         // gets refused.
         root.link((root / "opt/docker").native(), "usr/local/bin/docker");
       },
       false},
      {"a folder in its place",
       [](const TemporaryFolder& root) {
         for (const char* folder : {"usr", "usr/local", "usr/local/bin", "usr/local/bin/docker"}) {
           root.folder(folder, 0755);
         }
       },
       false},
  };
  for (const auto& item : cases) {
    TemporaryFolder root;
    item.make(root);
    const DockerProgram program = DockerProgram::choose(tools, root.path().native());
    const std::string system = (root / "usr/bin/docker").native();
    const std::string local = (root / "usr/local/bin/docker").native();
    // The system's path is also the fallback when neither program is usable, so path can name a
    // file that does not exist; checked is filled for the local program alone.
    EXPECT_EQ(program.path, item.local ? local : system) << item.name;
    EXPECT_EQ(program.checked.has_value(), item.local) << item.name;
    // exists follows links and is false for one that leads nowhere, so is_symlink is needed to
    // count a dangling link as present.
    const bool systemAbsent =
        !std::filesystem::is_symlink(system) && !std::filesystem::exists(system);
    // The local path counts as looked at whenever the system's is absent, even if it is then
    // refused.
    const std::vector<std::string> looked =
        systemAbsent ? std::vector<std::string>{system, local} : std::vector<std::string>{system};
    EXPECT_EQ(program.looked, looked) << item.name;
  }
}

// The program run is the file that was checked: one put in its place, or a
// change of its rights, after the choice stops every later spawn.
TEST(DockerProgram, ALocalProgramReplacedAfterTheChoiceIsNotRun) {
  TemporaryFolder root;
  testing::FakeDocker docker;
  const std::string fake = (docker.tree() / "bin/docker").native();
  installLocal(root);
  std::filesystem::copy_file(fake, root / "usr/local/bin/docker",
                             std::filesystem::copy_options::overwrite_existing);
  DockerLocations locations = DockerLocations::forLinux(
      tools, root.folder("home").native(), std::nullopt, ::geteuid(), root.path().native());
  ASSERT_EQ(locations.tool, (root / "usr/local/bin/docker").native());
  EXPECT_EQ(locations.toolsLooked,
            (std::vector<std::string>{(root / "usr/bin/docker").native(), locations.tool}));
  locations.sockets = {docker.socket()};
  docker.answer("df", "");
  EXPECT_EQ(DockerReadOnlyProbe::read(locations, docker.places()), std::vector<DockerDiskRow>{});
  ASSERT_EQ(docker.calls().size(), 1u);

  // Same content and rights, another file.
  std::filesystem::copy_file(fake, root / "usr/local/bin/docker.new");
  // The rename puts a different file under the name; copying over the old one could keep the same
  // file and change its content alone.
  std::filesystem::rename(root / "usr/local/bin/docker.new", root / "usr/local/bin/docker");
  EXPECT_FALSE(locations.toolIsExecutable());
  EXPECT_EQ(DockerReadOnlyProbe::read(locations, docker.places()),
            std::unexpected(DockerProbeError::noSuchFile));
  EXPECT_EQ(docker.calls().size(), 1u);

  // The file checked, its folder opened to the group since.
  locations = DockerLocations::forLinux(tools, root.folder("home").native(), std::nullopt,
                                        ::geteuid(), root.path().native());
  // A new table checks the file now in place and accepts it, so the refusal below comes from the
  // mode of the folder.
  EXPECT_TRUE(locations.toolIsExecutable());
  ::chmod((root / "usr/local/bin").c_str(), 0775);
  EXPECT_FALSE(locations.toolIsExecutable());
}

}  // namespace
}  // namespace quarvel
