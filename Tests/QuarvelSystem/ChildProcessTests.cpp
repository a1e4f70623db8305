/*
 * Runs real child processes through ChildProcess::run and checks what reaches them, what comes
 * back and what is left behind. The fixture's shell() builds a request around a script, which a
 * test may then alter, and its run() unwraps the result or records a failure. The refusal test
 * calls ChildProcess::run directly, because there the error is the expected result. Reading /proc
 * ties these tests to Linux.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "QuarvelSystem/ChildProcess.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using namespace std::chrono_literals;
using testing::readWhole;
using testing::TemporaryFolder;

std::set<std::string> linesOf(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.insert(line);
  return lines;
}

// Whether the process has ended: gone, or a zombie waiting for its reaper
// (in a container, nothing may reap orphans).
bool processEnded(pid_t pid) {
  const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
  // At 20 ms a turn this waits about two seconds, because a killed process can take a moment to
  // leave /proc or become a zombie.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::error_code missing;
    if (!std::filesystem::exists(stat, missing)) return true;
    const std::string text = readWhole(stat);
    // The command name stands in parentheses and may itself contain one, so the search starts from
    // the end. The state letter follows the last parenthesis and a space: in "12 (sh) Z" the
    // parenthesis is at index 6 and the letter at 8.
    const auto close = text.rfind(')');
    if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z')
      return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

class ChildProcessTest : public ::testing::Test {
 protected:
  // Arguments appended after the script become $0, $1 and so on, as sh -c defines. The short grace
  // keeps a test that must wait for the kill quick; input and error stay at their defaults.
  ChildRequest shell(const std::string& script) const {
    ChildRequest request;
    request.executable = "/bin/sh";
    request.arguments = {"-c", script};
    request.environment = {{"PATH", "/usr/bin:/bin"}};
    request.output = ChildStream::kept(4096);
    request.timeout = 10s;
    request.grace = 50ms;
    return request;
  }

  ChildOutcome run(const ChildRequest& request) const {
    auto outcome = ChildProcess::run(request);
    EXPECT_TRUE(outcome.has_value()) << (outcome ? 0 : outcome.error());
    // After a recorded failure the caller still gets a default outcome, so its own checks can run
    // without reading a value that is not there.
    return outcome.value_or(ChildOutcome{});
  }

  TemporaryFolder tree;
};

TEST_F(ChildProcessTest, KeepsEachStreamApartUpToItsCap) {
  struct Case {
    const char* script;
    std::size_t cap;
    ChildOutcome::End end;
    const char* output;
    const char* error;
    bool outputOverflow;
  };
  const Case cases[] = {
      {"exit 0", 10, ChildOutcome::End::exited, "", "", false},
      {"printf out; printf err >&2", 10, ChildOutcome::End::exited, "out", "err", false},
      {"printf 1234567890", 10, ChildOutcome::End::exited, "1234567890", "", false},
      // One byte over while the child still runs stops it at once.
      {"printf 12345678901; sleep 30", 10, ChildOutcome::End::overflowed, "", "", true},
      // Over only after the child ended (a leftover writes late): reported,
      // with the cap and one byte kept.
      {"(sleep 0.3; printf 12345678901) & exit 0", 10, ChildOutcome::End::exited, "12345678901", "",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ChildRequest request = shell(c.script);
    request.output = ChildStream::kept(c.cap);
    request.error = ChildStream::kept(c.cap);
    const auto started = std::chrono::steady_clock::now();
    const ChildOutcome outcome = run(request);
    // Well below both the script's 30-second sleep and the 10-second timeout, so passing means the
    // overflow itself ended that child.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(outcome.end, c.end);
    EXPECT_EQ(outcome.output, c.output);
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_EQ(outcome.outputOverflow, c.outputOverflow);
    // Overflow alone does not make the exit count as failed: the late writer's shell ended with 0,
    // so exitedWithZero() stays true.
    EXPECT_EQ(outcome.exitedWithZero(), c.end == ChildOutcome::End::exited);
  }
}

TEST_F(ChildProcessTest, NothingOfTheParentButItsStandardStreamsReachesTheChild) {
  // A descriptor this process left inheritable.
  const int leaked = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 0);
  // dup2 gives the copy no close-on-exec flag, and 50 is far above the numbers allowed below, so a
  // leak would show in the listing.
  ASSERT_GE(::dup2(leaked, 50), 0);
  ChildRequest request;
  request.executable = "/bin/ls";
  request.arguments = {"/proc/self/fd"};
  request.output = ChildStream::kept(4096);
  request.timeout = 10s;
  const ChildOutcome outcome = run(request);
  ::close(50);
  ::close(leaked);
  // 3 is the listing's own folder.
  const std::set<std::string> allowed = {"0", "1", "2", "3"};
  for (const auto& fd : linesOf(outcome.output)) EXPECT_TRUE(allowed.contains(fd)) << fd;
  // Without this an empty listing would pass, since the loop above would have nothing to check.
  EXPECT_TRUE(linesOf(outcome.output).contains("2"));
}

TEST_F(ChildProcessTest, StandardStreamsGoWhereTheRequestSays) {
  const auto given = tree.file("given", "from the caller");
  // Both descriptors are close-on-exec, so cat can use them only if the run installs them as its
  // standard streams. They stay open here until it has ended, and the test closes them itself.
  const int input = ::open(given.c_str(), O_RDONLY | O_CLOEXEC);
  const int output = ::open((tree / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(input, 0);
  ASSERT_GE(output, 0);

  // Absent input is the null device; discarded error is too.
  ChildRequest request = shell("readlink /proc/self/fd/0 /proc/self/fd/2");
  EXPECT_EQ(run(request).output, "/dev/null\n/dev/null\n");

  request = shell("cat");
  request.input = input;
  request.output = ChildStream::to(output);
  const ChildOutcome outcome = run(request);
  EXPECT_TRUE(outcome.exitedWithZero());
  EXPECT_EQ(outcome.output, "");
  EXPECT_EQ(readWhole(tree / "out"), "from the caller");
  ::close(input);
  ::close(output);
}

TEST_F(ChildProcessTest, TheEnvironmentIsExactlyTheRequestsWithThePrivateFolderOverIt) {
  const auto place = tree.folder("tmp", 0700);
  ChildRequest request;
  request.executable = "/usr/bin/env";
  // HOME is set here and named again by the private folder, whose path must win. The = inside
  // KEPT's value is legal, whereas a variable name may not hold one.
  request.environment = {{"KEPT", "a b=c"}, {"HOME", "/home/someone"}};
  request.privateFolder =
      ChildPrivateFolder{"Quarvel-Test-", {place, std::nullopt, ::geteuid()}, {"HOME", "CONFIG"}};
  request.output = ChildStream::kept(4096);
  request.timeout = 10s;
  const auto lines = linesOf(run(request).output);
  // KEPT, HOME and CONFIG. A second HOME line with the old value would make four.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines.contains("KEPT=a b=c"));
  std::string folder;
  for (const auto& line : lines) {
    if (line.starts_with("HOME=")) folder = line.substr(5);
  }
  EXPECT_TRUE(folder.starts_with(place.string() + "/Quarvel-Test-")) << folder;
  EXPECT_TRUE(lines.contains("CONFIG=" + folder));
  // Removed once the run is over.
  EXPECT_TRUE(std::filesystem::is_empty(place));
}

TEST_F(ChildProcessTest, StartsInTheWorkingFolderAskedForElseInThisProcesssOwn) {
  const auto folder = tree.folder("work");
  ChildRequest request;
  request.executable = "/bin/readlink";
  request.arguments = {"/proc/self/cwd"};
  request.output = ChildStream::kept(4096);
  request.timeout = 10s;
  // /proc/self/cwd is resolved by readlink for its own process, so it shows where the child
  // started. It yields a path free of symbolic links, which the expected paths must be too.
  EXPECT_EQ(run(request).output, std::filesystem::current_path().string() + "\n");
  request.workingFolder = folder.string();
  EXPECT_EQ(run(request).output, folder.string() + "\n");
  request.workingFolder = "/";
  EXPECT_EQ(run(request).output, "/\n");
}

TEST_F(ChildProcessTest, RefusesWhatCannotBeStartedAsAskedAndLeavesNothing) {
  const auto place = tree.folder("tmp", 0700);
  const auto notExecutable = tree.file("plain", "#!/bin/sh\n", 0644);
  struct Case {
    const char* name;
    std::string executable;
    std::vector<std::string> arguments;
    Environment environment;
    std::optional<std::string> workingFolder;
    int error;
  };
  // Malformed requests give EINVAL, while those that fail against the file system give its own
  // error. The explicit length 3 keeps the NUL inside the argument; without it the string would
  // end after "a" and be valid.
  const Case cases[] = {
      {"relative path", "sh", {}, {}, {}, EINVAL},
      {"NUL in an argument", "/bin/sh", {std::string("a\0b", 3)}, {}, {}, EINVAL},
      {"variable name with =", "/bin/sh", {}, {{"A=B", "c"}}, {}, EINVAL},
      {"empty variable name", "/bin/sh", {}, {{"", "c"}}, {}, EINVAL},
      {"missing executable", (tree / "missing").string(), {}, {}, {}, ENOENT},
      {"not executable", notExecutable.string(), {}, {}, {}, EACCES},
      {"relative working folder", "/bin/sh", {}, {}, "tmp", EINVAL},
      {"missing working folder", "/bin/sh", {}, {}, (tree / "missing").string(), ENOENT},
      {"working folder is a file", "/bin/sh", {}, {}, notExecutable.string(), ENOTDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChildRequest request;
    request.executable = c.executable;
    request.arguments = c.arguments;
    request.environment = c.environment;
    request.workingFolder = c.workingFolder;
    // Asking for a private folder in each case gives the emptiness check below its meaning: a
    // refused run must not leave one behind.
    request.privateFolder =
        ChildPrivateFolder{"Quarvel-Test-", {place, std::nullopt, ::geteuid()}, {"HOME"}};
    request.output = ChildStream::kept(16);
    request.timeout = 1s;
    auto outcome = ChildProcess::run(request);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), c.error);
    EXPECT_TRUE(std::filesystem::is_empty(place));
  }
}

TEST_F(ChildProcessTest, NothingOfTheGroupOutlivesTheRun) {
  struct Case {
    const char* name;
    const char* script;  // writes a leftover's process id to the file named by $1
    ChildOutcome::End end;
  };
  const Case cases[] = {
      // Ignores the terminate request, as its leftover does: only the kill
      // after the grace ends them.
      {"deadline", "trap '' TERM; sleep 30 & echo $! > \"$1\"; wait", ChildOutcome::End::timedOut},
      {"clean exit", "sleep 30 >/dev/null 2>&1 & echo $! > \"$1\"", ChildOutcome::End::exited},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pidFile = tree / (std::string(c.name) + ".pid");
    ChildRequest request = shell(c.script);
    // sh takes this word as $0, so the path appended next becomes the $1 that the script writes
    // to.
    request.arguments.push_back("leftover");
    request.arguments.push_back(pidFile.string());
    request.timeout = 500ms;
    const auto started = std::chrono::steady_clock::now();
    const ChildOutcome outcome = run(request);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(outcome.end, c.end);
    EXPECT_LT(elapsed, 5s);
    if (c.end == ChildOutcome::End::timedOut) {
      // The deadline must not fire early. The 50 ms grace comes on top, still far from the 30
      // seconds of the sleep.
      EXPECT_GE(elapsed, 500ms);
      EXPECT_TRUE(WIFSIGNALED(outcome.status) && WTERMSIG(outcome.status) == SIGKILL);
    }
    // Both scripts write the id before the shell waits or exits, so it can be read once the run
    // returns.
    const pid_t leftover = std::stoi(readWhole(pidFile));
    EXPECT_TRUE(processEnded(leftover));
  }
}

}  // namespace
}  // namespace quarvel
