// The app's own binary, started under a real X display (xvfb-run) with no
// session bus and quit with Ctrl+Q, leaves nothing running: a bus that
// libdbus or GLib autolaunched (dbus-launch, dbus-daemon) would outlive it.
// This program is a child subreaper, so every daemon that detached itself on
// the way comes back to it and is found.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Support/ProcessDescendants.h"
#include "Support/TemporaryFolder.h"

extern char** environ;

namespace quarvel {
namespace {

using testing::descendants;
using testing::describeProcess;
using testing::TemporaryFolder;

std::string appBinary;

// Only a hang reaches these.
constexpr auto runDeadline = std::chrono::seconds(120);
constexpr auto settleDeadline = std::chrono::seconds(60);

// Inside xvfb-run: starts the app, waits for its window, gives it the focus
// (no window manager runs) and presses Ctrl+Q; then records how the app ended:
// its exit status, "no window", or "still running" when Ctrl+Q did nothing.
// The display stays up until the test has looked: an autolaunched bus lives
// as long as its X display, so it is looked for before that ends.
constexpr const char* sessionScript = R"(
"$QUARVEL_APP" & app=$!
if ! timeout 60 xdotool search --sync --onlyvisible --name '^Quarvel' windowfocus --sync; then
  kill "$app"; wait "$app"; echo "no window" > "$QUARVEL_STATUS"; exit 0
fi
xdotool key ctrl+q
i=0
while kill -0 "$app" 2>/dev/null && [ "$i" -lt 600 ]; do sleep 0.1; i=$((i + 1)); done
if kill -0 "$app" 2>/dev/null; then
  kill "$app"; wait "$app"; echo "still running" > "$QUARVEL_STATUS"
else
  wait "$app"; echo "exited $?" > "$QUARVEL_STATUS"
fi
i=0
while [ ! -e "$QUARVEL_LOOKED" ] && [ "$i" -lt 1200 ]; do sleep 0.1; i=$((i + 1)); done
)";

// This environment without any bus, display or Qt platform of the caller's
// (the test command runs inside a private bus session, offscreen), in a fresh
// home and runtime folder that hold no bus socket.
std::vector<std::string> appEnvironment(const std::string& home, const std::string& runtime,
                                        const std::string& status, const std::string& looked) {
  const std::set<std::string> dropped = {"DBUS_SESSION_BUS_ADDRESS",
                                         "DBUS_SESSION_BUS_PID",
                                         "DISPLAY",
                                         "WAYLAND_DISPLAY",
                                         "QT_QPA_PLATFORM",
                                         "XDG_RUNTIME_DIR",
                                         "HOME",
                                         "XAUTHORITY",
                                         "ASAN_OPTIONS"};
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable = *entry;
    if (!dropped.contains(variable.substr(0, variable.find('=')))) variables.push_back(variable);
  }
  // What this checks is what runs, not what leaks: a leak report would only
  // change the sanitizer build's exit status.
  variables.push_back("ASAN_OPTIONS=detect_leaks=0");
  variables.push_back("HOME=" + home);
  variables.push_back("XDG_RUNTIME_DIR=" + runtime);
  variables.push_back("QUARVEL_APP=" + appBinary);
  variables.push_back("QUARVEL_STATUS=" + status);
  variables.push_back("QUARVEL_LOOKED=" + looked);
  return variables;
}

// Starts `arguments` with `variables` in a process group of its own.
pid_t start(std::vector<std::string> arguments, std::vector<std::string> variables) {
  std::vector<char*> argv, envp;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::setpgid(0, 0);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return child;
}

bool exists(const std::string& path) {
  return ::access(path.c_str(), F_OK) == 0;
}

// Every process below `root`, `root` included.
std::set<pid_t> subtree(pid_t root, const std::set<pid_t>& among) {
  std::set<pid_t> found = {root};
  bool grew = true;
  while (grew) {
    grew = false;
    for (pid_t pid : among) {
      if (found.contains(testing::parentOf(pid)) && found.insert(pid).second) grew = true;
    }
  }
  return found;
}

// What runs below this subreaper besides the X session itself: everything the
// app left, which came back here when it ended. Reaps what has ended, and
// waits while anything is still going down.
std::set<pid_t> leftBesides(pid_t session) {
  const auto deadline = std::chrono::steady_clock::now() + settleDeadline;
  while (true) {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    std::set<pid_t> left;
    const auto all = descendants();
    const auto ours = subtree(session, all);
    for (pid_t pid : all) {
      if (!ours.contains(pid)) left.insert(pid);
    }
    if (left.empty() || std::chrono::steady_clock::now() >= deadline) return left;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Waits for the session to end, up to the deadline; then stops it.
void finish(pid_t session) {
  const auto deadline = std::chrono::steady_clock::now() + runDeadline;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(session, nullptr, WNOHANG) == session) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(-session, SIGKILL);
  ::waitpid(session, nullptr, 0);
}

TEST(AppQuitTest, QuitWithCtrlQWithoutASessionBusLeavesNothingRunning) {
  ASSERT_FALSE(appBinary.empty()) << "pass the app's binary";
  TemporaryFolder temporary;
  const std::string home = temporary.folder("home", 0700);
  const std::string runtime = temporary.folder("run", 0700);
  const std::string status = (temporary / "status").string();
  const std::string looked = (temporary / "looked").string();

  const pid_t session = start(
      {"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1280x800x24", "/bin/sh", "-c", sessionScript},
      appEnvironment(home, runtime, status, looked));
  const auto deadline = std::chrono::steady_clock::now() + runDeadline;
  while (!exists(status) && std::chrono::steady_clock::now() < deadline &&
         ::waitpid(session, nullptr, WNOHANG) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::ifstream recorded(status);
  std::string how;
  std::getline(recorded, how);
  EXPECT_EQ(how, "exited 0");

  std::string left;
  for (pid_t pid : leftBesides(session)) {
    left += describeProcess(pid) + "\n";
    ::kill(pid, SIGKILL);
  }
  EXPECT_EQ(left, "");
  std::ofstream(looked).put('\n');
  finish(session);
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

}  // namespace
}  // namespace quarvel

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc > 1) quarvel::appBinary = argv[1];
  // Daemons that detach themselves come back to this process, to be seen.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  return RUN_ALL_TESTS();
}
