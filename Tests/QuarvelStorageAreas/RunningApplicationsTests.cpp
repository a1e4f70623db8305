#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "QuarvelStorageAreas/RunningApplications.h"
#include "Support/StalledFileSystem.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

TEST(RunningApplications, ExecutableFoldersMapToBundleIDs) {
  const struct {
    std::string_view path;
    std::optional<std::string_view> bundleID;
  } cases[] = {
      {"/opt/google/chrome/chrome", "com.google.Chrome"},
      {"/opt/google/chrome/chrome_crashpad_handler", "com.google.Chrome"},
      // An upgrade replaces the binary under a running browser.
      {"/opt/google/chrome/chrome (deleted)", "com.google.Chrome"},
      {"/opt/brave.com/brave/brave", "com.brave.Browser"},
      {"/opt/google/chrome", std::nullopt},
      {"/opt/google/chrome-beta/chrome", std::nullopt},
      {"/opt/google/chromium/chrome", std::nullopt},
      {"/home/a/opt/google/chrome/chrome", std::nullopt},
      {"/usr/bin/bash", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(bundleIDForExecutable(entry.path), entry.bundleID) << entry.path;
  }
}

// A process table laid out as /proc: one folder per process id, owned by the
// process's user, with its "exe" link.
TEST(RunningApplications, ReadsTheUsersProcessesOnly) {
  testing::TemporaryFolder proc;
  auto process = [&](const std::string& pid, const std::string& executable) {
    proc.folder(pid);
    if (!executable.empty()) proc.link(executable, pid + "/exe");
  };
  process("100", "/opt/brave.com/brave/brave");
  process("101", "/usr/bin/bash");
  process("102", "");  // a kernel thread has no executable link
  process("200", "/opt/google/chrome/chrome");
  process("self", "/opt/google/chrome/chrome");  // not a process id
  process("0300", "/opt/google/chrome/chrome");  // not a process id either
  proc.file("400", "");                          // nor is a file

  // Another user's Chrome does not count as the user's running browser.
  if (::geteuid() == 0) {
    ASSERT_EQ(::lchown((proc / "200").c_str(), testing::otherUser, testing::otherUser), 0);
  } else {
    GTEST_SKIP() << "needs root to give a process folder to another user";
  }

  EXPECT_EQ(runningBundleIDs(proc.path()), (std::set<std::string>{"com.brave.Browser"}));
  EXPECT_EQ(runningExecutablePaths(proc.path()),
            (std::set<std::string>{"/opt/brave.com/brave/brave", "/usr/bin/bash"}));
}

TEST(RunningApplications, BothBrowsersAndAnUnreadableTable) {
  testing::TemporaryFolder proc;
  proc.folder("7");
  proc.link("/opt/google/chrome/chrome", "7/exe");
  proc.folder("8");
  proc.link("/opt/brave.com/brave/brave", "8/exe");
  EXPECT_EQ(runningBundleIDs(proc.path()),
            (std::set<std::string>{"com.brave.Browser", "com.google.Chrome"}));
  EXPECT_TRUE(runningBundleIDs(proc / "absent").empty());
}

// A Flatpak runs as the "app-flatpak-<id>-<n>.scope" its cgroup names.
TEST(RunningApplications, FlatpaksAreKnownByTheirCgroupScope) {
  const struct {
    const char* cgroup;
    std::set<std::string> bundleIDs;
  } cases[] = {
      {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
       "app-flatpak-com.brave.Browser-2718.scope\n",
       {"com.brave.Browser"}},
      // cgroup v1 lists one hierarchy a line.
      {"12:pids:/user.slice\n1:name=systemd:/app.slice/app-flatpak-com.google.Chrome-1.scope\n",
       {"com.google.Chrome"}},
      {"0::/app.slice/app-flatpak-com.google.Chrome-.scope\n", {}},
      {"0::/app.slice/app-flatpak-com.google.Chrome-12a.scope\n", {}},
      {"0::/app.slice/app-flatpak-com.google.Chrome.scope\n", {}},
      {"0::/app.slice/app-flatpak-com.google.Chrome-12.service\n", {}},
      {"0::/app.slice/app-flatpak-com.google.Chrome-12.scope/extra\n", {}},
      {"0::/app.slice/app-gnome-com.google.Chrome-12.scope\n", {}},
      {"", {}},
  };
  for (const auto& entry : cases) {
    testing::TemporaryFolder proc;
    proc.folder("31");
    proc.link("/app/extra/chrome", "31/exe");
    proc.file("31/cgroup", entry.cgroup);
    EXPECT_EQ(runningBundleIDs(proc.path()), entry.bundleIDs) << entry.cgroup;
  }
}

// A process may chroot into, or work inside, a file system that never
// answers. The table is read without opening anything below a process's
// root or cwd, so the read returns and still knows the Flatpak.
TEST(RunningApplications, AProcessRootedInAStalledMountDoesNotHoldTheReadUp) {
  if (const auto missing = testing::fuseMissing()) GTEST_SKIP() << *missing;
  testing::TemporaryFolder proc;
  proc.folder("41/root");
  proc.folder("41/cwd");
  proc.link("/usr/bin/sleep", "41/exe");
  proc.file("41/cgroup", "0::/user.slice/session-2.scope\n");
  proc.folder("42");
  proc.link("/app/extra/chrome", "42/exe");
  proc.file("42/cgroup", "0::/app.slice/app-flatpak-com.google.Chrome-5.scope\n");
  auto root = testing::StalledFileSystem::mount(proc / "41/root");
  ASSERT_TRUE(root) << root.error();
  auto cwd = testing::StalledFileSystem::mount(proc / "41/cwd");
  ASSERT_TRUE(cwd) << cwd.error();

  auto read = std::async(std::launch::async, [&] {
    return std::pair(runningBundleIDs(proc.path()), runningExecutablePaths(proc.path()));
  });
  const bool answered = read.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  root->release();
  cwd->release();
  ASSERT_TRUE(answered) << "the read hung on the stalled mount";
  const auto [bundleIDs, executables] = read.get();
  EXPECT_EQ(bundleIDs, (std::set<std::string>{"com.google.Chrome"}));
  EXPECT_EQ(executables, (std::set<std::string>{"/app/extra/chrome", "/usr/bin/sleep"}));
}

}  // namespace
}  // namespace quarvel
