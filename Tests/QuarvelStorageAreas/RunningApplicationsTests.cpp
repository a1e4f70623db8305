#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "QuarvelStorageAreas/RunningApplications.h"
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

}  // namespace
}  // namespace quarvel
