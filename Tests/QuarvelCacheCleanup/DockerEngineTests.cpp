// Against a real Docker engine that the test starts for itself: no network, no
// registry, no container; two images made from tiny archives. Needs root,
// as dockerd does; where the daemon cannot start, the test fails with its
// reason.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <expected>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "DockerTestPrinting.h"
#include "QuarvelCacheCleanup/DockerCategoryProbe.h"
#include "QuarvelCacheCleanup/DockerReadOnlyProbe.h"
#include "QuarvelCacheCleanup/DockerSelectionReview.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using namespace std::chrono_literals;
using testing::readWhole;
using testing::TemporaryFolder;

// Runs a command line with sh and returns what it printed; no value when it
// failed. The paths tests pass hold no quotes.
std::optional<std::string> capture(const std::string& command) {
  // popen passes on standard output only; what the command writes to standard error is not in the
  // result.
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string output;
  char buffer[4096];
  while (std::size_t count = std::fread(buffer, 1, sizeof buffer, pipe))
    output.append(buffer, count);
  // pclose waits for the command and returns its status, which is 0 only for a normal exit with
  // code 0. Output printed before a failure is dropped.
  return ::pclose(pipe) == 0 ? std::optional(output) : std::nullopt;
}

std::vector<std::string> nonEmptyLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// Signal 0 only tests whether the process exists. A failure with EPERM still means it is there, so
// ESRCH alone counts as gone. A child that ended but was not waited for also still exists, so reap
// it before asking.
bool processGone(pid_t pid) {
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// A dockerd with its own data, run and socket folders below `root`, stopped
// by its process id and cleaned up on every way out.
class PrivateDockerEngine {
 public:
  explicit PrivateDockerEngine(std::filesystem::path root) : root_(std::move(root)) {}
  // Each object owns a child process; a copy would make two destructors signal and reap the same
  // one.
  PrivateDockerEngine(const PrivateDockerEngine&) = delete;
  PrivateDockerEngine& operator=(const PrivateDockerEngine&) = delete;
  // Also covers a failed start and an ASSERT that leaves the test early.
  ~PrivateDockerEngine() { stop(); }

  std::string socket() const { return (root_ / "docker.sock").string(); }
  pid_t pid() const { return pid_; }

  // Succeeds only once the daemon has answered a client, not as soon as the process exists. After
  // a timeout pid_ stays set, so the destructor still stops the daemon.
  std::expected<void, std::string> start() {
    if (::geteuid() != 0) return std::unexpected("dockerd needs root; run the tests as root");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the daemon reads it. Naming it explicitly keeps the machine's own daemon configuration out.
    std::ofstream(root_ / "daemon.json") << "{}";
    std::filesystem::create_directories(root_ / "home");
    // All state goes below root_, apart from any Docker already on the machine. The network
    // options leave the host's bridges, firewall rules and forwarding alone, and the vfs storage
    // driver needs no overlay support from the file system.
    const std::vector<std::string> arguments = {"/usr/sbin/dockerd",
                                                "--config-file=" + (root_ / "daemon.json").string(),
                                                "--data-root=" + (root_ / "data").string(),
                                                "--exec-root=" + (root_ / "exec").string(),
                                                "--pidfile=" + (root_ / "dockerd.pid").string(),
                                                "--host=unix://" + socket(),
                                                "--bridge=none",
                                                "--iptables=false",
                                                "--ip6tables=false",
                                                "--ip-forward=false",
                                                "--ip-masq=false",
                                                "--storage-driver=vfs",
                                                "--log-level=error"};
    const std::vector<std::string> environment = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                                                  "HOME=" + (root_ / "home").string()};
    // Both arrays must end with a null pointer. They point into the strings of the two vectors
    // above, which therefore must not change or go away before the spawn.
    std::vector<char*> argv, envp;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    const std::string log = (root_ / "dockerd.log").string();
    // Standard input is empty, and standard error is duplicated from standard output, so both
    // write to one log that the error messages below can quote.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0600);
    ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The error comes back as the return value, not through errno. There is no path search, so
    // argv[0] has to be a full path.
    const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      // After a failed spawn the value of pid_ is unspecified, and stop must not signal it.
      pid_ = -1;
      return std::unexpected(std::string("dockerd could not be started: ") +
                             std::strerror(spawned));
    }
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      // Returns 0 while the daemon runs. Once it returns the pid, the child is reaped and the
      // number may be reused, hence the reset to -1 before leaving.
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return std::unexpected("dockerd ended at start: " + readWhole(log));
      }
      // Asking for the server's version makes the client fail until the daemon answers, so this
      // doubles as the readiness check.
      if (client("version --format '{{.Server.Version}}'")) return {};
      std::this_thread::sleep_for(250ms);
    }
    return std::unexpected("dockerd did not answer within 60 s: " + readWhole(log));
  }

  // The Docker client against this engine, with a configuration folder of its
  // own.
  std::optional<std::string> client(const std::string& arguments) const {
    // The arguments go through the shell as they are, so templates with braces and spaces need
    // their own single quotes. Standard error is discarded, and a failure shows only as a missing
    // value.
    return capture("env DOCKER_CONFIG=" + (root_ / "client").string() +
                   " /usr/bin/docker --host unix://" + socket() + " " + arguments + " 2>/dev/null");
  }

 private:
  // The daemon goes first and gets time to tidy up; then follow its containerd and the mounts.
  // Those last two steps run even when pid_ is -1, since a daemon that ended by itself can leave
  // them too.
  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      const auto deadline = std::chrono::steady_clock::now() + 30s;
      // Zero means still running. After 30 s the daemon is killed, and the blocking wait then
      // reaps it so that no zombie remains.
      while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
          ::kill(pid_, SIGKILL);
          ::waitpid(pid_, &status, 0);
          break;
        }
        std::this_thread::sleep_for(100ms);
      }
      pid_ = -1;
    }
    // A daemon killed mid-way leaves its containerd and its mount behind.
    const auto containerd = root_ / "exec/containerd/containerd.pid";
    if (std::filesystem::exists(containerd)) {
      // atoi gives 0 for empty or unreadable text. The check for pid > 0 matters because kill with
      // 0 would signal the test's own process group.
      const pid_t pid = std::atoi(readWhole(containerd).c_str());
      // The pid file may be stale and its number taken by another process, so the kill also
      // requires that the command line mentions this engine's folder.
      if (pid > 0 && !processGone(pid) &&
          readWhole("/proc/" + std::to_string(pid) + "/cmdline").find(root_.string()) !=
              std::string::npos) {
        ::kill(pid, SIGKILL);
      }
    }
    std::vector<std::string> mounts;
    std::istringstream table(readWhole("/proc/self/mountinfo"));
    for (std::string line; std::getline(table, line);) {
      // The fifth field of a mountinfo line is the mount point: "36 35 98:0 / /mnt" gives "/mnt".
      std::istringstream fields(line);
      std::string id, parent, device, source, target;
      fields >> id >> parent >> device >> source >> target;
      // The added slash keeps a folder such as /tmp/ab from matching when root_ is /tmp/a.
      if (target.starts_with(root_.string() + "/")) mounts.push_back(target);
    }
    // Sorting through reverse iterators gives descending order. A path sorts after its own prefix,
    // so a nested mount comes before the one that holds it. MNT_DETACH also takes away mounts that
    // are still busy.
    std::sort(mounts.rbegin(), mounts.rend());
    for (const auto& target : mounts) ::umount2(target.c_str(), MNT_DETACH);
  }

  // Not removed here; the folder's owner must outlive the engine.
  std::filesystem::path root_;
  // Above 0 only while there is a child left to reap. The value -1 must never reach kill, where it
  // means every process the caller may signal.
  pid_t pid_ = -1;
};

TEST(DockerEngine, ThePrivateEnginesDiskUseImagesAndAReviewMatchWhatItsClientSays) {
  // Below /tmp: the daemon's socket paths must stay short.
  TemporaryFolder tree("/tmp", TemporaryFolder::Access::owner);
  const auto temporary = tree.folder("temporary", 0700);
  const PrivateFolderPlaces places{temporary.string(), std::nullopt, ::geteuid()};
  // Kept outside the block because the engine forgets its pid when it stops.
  pid_t daemon = -1;
  {
    // Declared in an inner block so that the engine is stopped before the final checks and before
    // the tree is removed.
    PrivateDockerEngine engine(tree.path());
    const auto started = engine.start();
    ASSERT_TRUE(started.has_value()) << started.error();
    daemon = engine.pid();
    const DockerLocations locations{ToolExecutables::forLinux().docker, {engine.socket()}};

    // Two images from tiny archives: nothing is pulled.
    tree.file("one/a", "one");
    tree.file("two/b", "two");
    testing::run("tar -C " + (tree / "one").string() + " -cf " + (tree / "one.tar").string() +
                 " a");
    testing::run("tar -C " + (tree / "two").string() + " -cf " + (tree / "two.tar").string() +
                 " b");
    // One import names a tag and the other does not, which gives one tagged and one untagged
    // image. Their different contents keep the IDs apart.
    ASSERT_TRUE(engine.client("import " + (tree / "one.tar").string() + " quarvel-test/one:1"));
    ASSERT_TRUE(engine.client("import " + (tree / "two.tar").string()));

    auto rows = DockerReadOnlyProbe::read(locations, places);
    ASSERT_TRUE(rows.has_value()) << toString(rows.error());
    const auto report = engine.client("system df --format '{{json .}}'");
    ASSERT_TRUE(report);
    const auto reportLines = nonEmptyLines(*report);
    ASSERT_EQ(rows->size(), reportLines.size());
    // Rows are compared by position, so the probe must keep the order in which the client reports
    // them.
    for (std::size_t i = 0; i < rows->size(); ++i) {
      const auto expected = nlohmann::json::parse(reportLines[i]);
      const DockerDiskRow& row = (*rows)[i];
      EXPECT_EQ(row.type, expected["Type"]);
      EXPECT_EQ(row.total, expected["TotalCount"]);
      EXPECT_EQ(row.active, expected["Active"]);
      EXPECT_EQ(row.size, expected["Size"]);
      EXPECT_EQ(row.reclaimable, expected["Reclaimable"]);
    }
    ASSERT_FALSE(rows->empty());
    // Size and reclaimable are taken from the row itself, so this pins only the type, two images
    // and none active. The sizes were compared with the client's report above.
    EXPECT_EQ((*rows)[0],
              (DockerDiskRow{"Images", "2", "0", (*rows)[0].size, (*rows)[0].reclaimable}));

    auto inventory = DockerCategoryProbe::readInventory(locations, places);
    ASSERT_TRUE(inventory.has_value()) << toString(inventory.error());
    // A failed client call becomes an empty list, which fails the comparison below. The client's
    // order is not by ID, so the list is sorted to match the inventory.
    auto listed = nonEmptyLines(engine.client("image ls --no-trunc --quiet").value_or(""));
    std::sort(listed.begin(), listed.end());
    ASSERT_EQ(inventory->images.size(), 2u);
    std::vector<std::string> ids;
    for (const auto& image : inventory->images) {
      ids.push_back(image.id);
      const auto size = engine.client("image inspect --format '{{.Size}}' " + image.id);
      ASSERT_TRUE(size);
      // The client ends its output with a newline, which is added here to match.
      EXPECT_EQ(std::to_string(image.bytes) + "\n", *size);
    }
    EXPECT_EQ(ids, listed);
    EXPECT_EQ(inventory->containerCount, 0);
    EXPECT_TRUE(inventory->containerImageIDs.empty());
    const auto tagged = std::find_if(inventory->images.begin(), inventory->images.end(),
                                     [](const DockerImage& image) { return !image.tags.empty(); });
    ASSERT_NE(tagged, inventory->images.end());
    EXPECT_EQ(tagged->tags, std::vector<std::string>{"quarvel-test/one:1"});
    // There are exactly two images, so the one that is not tagged is the other.
    const DockerImage untagged =
        *tagged == inventory->images[0] ? inventory->images[1] : inventory->images[0];
    EXPECT_TRUE(untagged.tags.empty());

    // Between the reading and the review the untagged image gets a tag.
    ASSERT_TRUE(engine.client("tag " + untagged.id + " quarvel-test/two:1"));
    auto fresh = DockerCategoryProbe::readInventory(locations, places);
    ASSERT_TRUE(fresh.has_value()) << toString(fresh.error());
    // The untagged image keeps its ID, but its tags went from none to quarvel-test/two:1, so it is
    // blocked as changed. The other is the same in both readings and stays ready.
    const auto review = DockerSelectionReview::prepare(inventory->images, *fresh);
    EXPECT_EQ(review.ready, std::vector<DockerImage>{*tagged});
    EXPECT_EQ(review.blocked,
              (std::vector<std::pair<DockerImage, std::string>>{{untagged, "changed"}}));
  }
  EXPECT_TRUE(std::filesystem::is_empty(temporary));
  // This holds only because stop has reaped the daemon; a zombie would still count as present.
  EXPECT_TRUE(processGone(daemon));
  // A mount left below the tree would also keep its folder from being removed.
  EXPECT_EQ(readWhole("/proc/self/mountinfo").find(tree.path().string()), std::string::npos);
}

}  // namespace
}  // namespace quarvel
