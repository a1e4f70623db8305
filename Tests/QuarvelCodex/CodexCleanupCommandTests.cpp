/*
 * Runs small shell scripts, and once the installed Git, through CodexCleanupCommand::run and
 * checks the outcome, the surroundings the tool sees and what stays on disk. Scripts lie in one
 * folder, while settings_ names a second one as the place for temporary folders, so an empty
 * second folder after a run means that the run tidied up. A script has to be written through
 * tool() before the run, because that call also puts its path on the allowed list. Two further
 * tests take away the private parent or plant aged folders in a shared place.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QuarvelCodex/CodexCleanupCommand.h"
#include "QuarvelCore/Uuid.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;

// Fake tools in a folder of their own, and a private parent for the runs'
// folders, so that what a run leaves behind can be seen.
class CodexCleanupCommandTest : public ::testing::Test {
 protected:
  // Writes an executable script and allows it by its full path. The returned string is the one
  // that stands in the list, so a run given it passes the table check. Calls add up: a test that
  // makes several tools allows them all.
  std::string tool(const std::string& name, const std::string& script) {
    const auto path = tools_.file(name, "#!/bin/sh\n" + script, 0755);
    settings_.allowed.push_back(path);
    return path;
  }

  // Names of whatever lies directly in parent_. The iterator leaves out "." and "..", so an empty
  // result means that nothing was left behind.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(parent_.path())) {
      names.push_back(entry.path().filename());
    }
    return names;
  }

  TemporaryFolder tools_;
  TemporaryFolder parent_;
  // Has to stay below parent_: members are initialised in the order of their declaration, and this
  // initialiser reads parent_.path().
  CodexCommandSettings settings_ = [this] {
    CodexCommandSettings settings;
    settings.places.temporary = parent_.path();
    return settings;
  }();
};

TEST_F(CodexCleanupCommandTest, RefusesToolsOutsideTheTableBeforeMakingAnything) {
  // The script creates this file as soon as it starts, so its absence at the end shows that
  // nothing ran, not merely that an error came back.
  const std::string marker = tools_ / "ran";
  tool("allowed", "touch " + marker + "\n");
  // Only the exact listed path will do. The script "allowed" is in the list, yet its bare name and
  // its path with a slash at the end are refused, just as real tools outside the list are.
  const std::vector<std::string> refused = {"/usr/bin/env", "git", "/usr/bin/git", "allowed",
                                            std::string(tools_ / "allowed/")};
  for (const std::string& binary : refused) {
    const auto result = CodexCleanupCommand::run(binary, {}, settings_);
    ASSERT_FALSE(result) << binary;
    EXPECT_EQ(result.error(), CodexCleanupError::of(CodexCleanupFailure::verification)) << binary;
  }
  EXPECT_TRUE(leftovers().empty());
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(CodexCleanupCommandTest, JudgesHowTheToolEnded) {
  // An exit with status 0 or 1 hands back status and output. Text on standard error, death by a
  // signal, 20971520 bytes of output or 200000 bytes of errors turn into verification, even where
  // the status is zero.
  const struct {
    const char* name;
    const char* script;
    std::optional<CodexCommandResult> result;  // absent: verification
  } cases[] = {
      {"clean", "printf 'a\\0b'\n", CodexCommandResult{0, std::string("a\0b", 3)}},
      {"status one", "printf out; exit 1\n", CodexCommandResult{1, "out"}},
      {"warning with status zero", "echo warning >&2; echo out\n", std::nullopt},
      {"killed by a signal", "kill -9 $$\n", std::nullopt},
      {"more output than the cap", "head -c 20971520 /dev/zero\n", std::nullopt},
      {"more errors than the cap", "head -c 200000 /dev/zero >&2\n", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto binary = tool(std::string(c.name), c.script);
    const auto result = CodexCleanupCommand::run(binary, {}, settings_);
    if (c.result) {
      ASSERT_TRUE(result) << c.name;
      // The first case is built with an explicit length of 3, since the NUL in the middle would
      // end a C string after "a". Equality here means that all three bytes came through.
      EXPECT_EQ(*result, *c.result) << c.name;
    } else {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error(), CodexCleanupError::of(CodexCleanupFailure::verification)) << c.name;
    }
    // Checked after failures as well as successes: a killed or cut-off tool must not leave its
    // folder behind either.
    EXPECT_TRUE(leftovers().empty()) << c.name;
  }
}

TEST_F(CodexCleanupCommandTest, StopsAndReapsASleeperAtTheDeadline) {
  const std::string pidFile = tools_ / "pid";
  // With exec the sleep takes over the shell's process, so the number in the file is that of the
  // sleeper itself and not of a parent that waits for it.
  const auto binary = tool("sleeper", "echo $$ > " + pidFile + "\nexec sleep 10\n");
  settings_.deadline = std::chrono::milliseconds(300);
  const auto start = std::chrono::steady_clock::now();
  const auto result = CodexCleanupCommand::run(binary, {}, settings_);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().failure, CodexCleanupFailure::verification);
  // Five seconds lie between the 300 ms deadline and the ten-second sleep: a slow machine still
  // passes, but a run that waits for the sleep to end does not.
  EXPECT_LT(elapsed, std::chrono::seconds(5));
  // stoi throws if the file holds no number, so the script must have got past its echo before the
  // deadline struck.
  const pid_t pid = std::stoi(testing::readWhole(pidFile));
  EXPECT_EQ(::kill(pid, 0), -1);  // reaped: no zombie answers any more
  // Signal 0 delivers nothing and only asks whether the process exists. ESRCH means that there is
  // none, whereas EPERM would mean one that may not be signalled.
  EXPECT_EQ(errno, ESRCH);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(CodexCleanupCommandTest, GivesTheToolOnlyItsFixedWorld) {
  // A descriptor of this process that close-on-exec does not cover.
  const int leaked = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 0);
  // The fixed number lets the script look for /proc/$$/fd/57 by name. dup2 leaves close-on-exec
  // off on the copy, so a plain exec would pass it on.
  ASSERT_EQ(::dup2(leaked, 57), 57);
  // wc reads standard input to its end, so 0 means an empty input. The closing "exit 0" is needed
  // because the test for descriptor 57 is false in the good case and would otherwise end the
  // script with status 1.
  const auto binary = tool("world",
                           "env | sort\n"
                           "echo stdin=$(wc -c)\n"
                           "echo home=$(ls -A \"$HOME\" | wc -l)\n"
                           "echo cwd=$(readlink /proc/$$/cwd)\n"
                           "[ -e /proc/$$/fd/57 ] && echo leaked\n"
                           "exit 0\n");
  const auto result = CodexCleanupCommand::run(binary, {"arg"}, settings_);
  ::close(57);
  ::close(leaked);
  ASSERT_TRUE(result) << result.error().systemError;
  std::istringstream lines(result->output);
  std::map<std::string, std::string> variables;
  std::string line;
  std::vector<std::string> rest;
  while (std::getline(lines, line)) {
    const auto equals = line.find('=');
    // Sorts the script's own echoes from the output of env. A bare "leaked" has no equals sign and
    // lands in rest too. Variables are split at the first equals sign, so a value may contain more
    // of them.
    if (line.starts_with("stdin=") || line.starts_with("home=") || line.starts_with("cwd=") ||
        equals == std::string::npos) {
      rest.push_back(line);
    } else {
      variables[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  // sh adds PWD itself; everything else comes from the run.
  variables.erase("PWD");
  // The full name is not known beforehand, so it is taken from the output, checked by its prefix
  // and then used in the expected map. A missing HOME would give an empty string here and fail the
  // prefix check.
  const std::string home = variables["HOME"];
  EXPECT_TRUE(home.starts_with(parent_.path().native() + "/Quarvel-Codex-Probe-")) << home;
  // The whole map is compared, so a variable inherited from the test process fails as surely as a
  // missing one.
  EXPECT_EQ(variables, (std::map<std::string, std::string>{
                           {"PATH", "/usr/bin:/bin:/usr/sbin"},
                           {"HOME", home},
                           {"XDG_CONFIG_HOME", home},
                           {"LC_ALL", "C"},
                           {"GIT_CONFIG_NOSYSTEM", "1"},
                           {"GIT_CONFIG_GLOBAL", "/dev/null"},
                           {"GIT_CONFIG_SYSTEM", "/dev/null"},
                           {"GIT_OPTIONAL_LOCKS", "0"},
                           {"GIT_TERMINAL_PROMPT", "0"},
                       }));
  // The test itself runs elsewhere, so "/" comes from the run.
  ASSERT_NE(std::filesystem::current_path(), "/");
  // The lines come in the order of the script's echoes; a descriptor passed on would add "leaked"
  // as a fourth element.
  EXPECT_EQ(rest, (std::vector<std::string>{"stdin=0", "home=0", "cwd=/"}));
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(CodexCleanupCommandTest, RunsNothingWithoutAPrivateParent) {
  const std::string marker = tools_ / "ran";
  const auto binary = tool("marker", "touch " + marker + "\n");
  const TemporaryFolder shared(TemporaryFolder::Access::everyone);
  ::chmod(shared.path().c_str(), 0777);
  settings_.places.temporary = shared.path();  // writable by others: no place for a run
  settings_.places.runtime.reset();
  settings_.places.shared = shared.path();  // and without the sticky bit, no shared place
  const auto result = CodexCleanupCommand::run(binary, {}, settings_);
  ASSERT_FALSE(result);
  // With no place to work in, the run reports a system error, unlike a refused tool, which gives
  // verification. The script itself is allowed here, so the place is the only reason.
  EXPECT_EQ(result.error(), CodexCleanupError::system(ENOENT));
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_TRUE(std::filesystem::is_empty(shared.path()));
}

// A check killed mid-way leaves its empty folder in /tmp; the next check
// removes it once it is a day old, and leaves a young or a full one.
TEST_F(CodexCleanupCommandTest, TheNextCheckRemovesOldEmptyProbeFoldersFromTheSharedPlace) {
  const TemporaryFolder shared;
  ::chmod(shared.path().c_str(), 01777);
  const auto name = [] {
    return std::string(CodexCleanupCommand::folderPrefix) + Uuid::unique().toString();
  };
  const std::string old = name(), young = name(), full = name();
  for (const std::string& folder : {old, young, full}) shared.folder(folder, 0700);
  // Filled before the times are set below: a new entry moves the folder's modification time to the
  // present and would make it young again.
  shared.file(full + "/out", "partial");
  const auto now = std::chrono::system_clock::now();
  // The extra minute keeps the age clear of the 24-hour limit, where a fraction of a second lost
  // in to_time_t could matter.
  const timespec dayAndMinuteAgo = {
      std::chrono::system_clock::to_time_t(now - std::chrono::hours(24) - std::chrono::minutes(1)),
      0};
  const timespec times[2] = {dayAndMinuteAgo, dayAndMinuteAgo};
  for (const std::string& folder : {old, full}) {
    ASSERT_EQ(::utimensat(AT_FDCWD, (shared / folder).c_str(), times, 0), 0);
  }
  settings_.places.shared = shared.path();
  // Only old is counted: young is too recent, and full is as aged but not empty. The same now is
  // passed in that the ages were worked out from.
  EXPECT_EQ(CodexCleanupCommand::removeLeftoverFolders(settings_.places, now), 1);
  // The names are random, so min and max put the two survivors in ascending order for the
  // comparison.
  EXPECT_EQ(testing::namesIn(shared.path()),
            (std::vector<std::string>{std::min(young, full), std::max(young, full)}));
}

TEST_F(CodexCleanupCommandTest, RunsTheRealGit) {
  auto settings = CodexCommandSettings::standard(settings_.places);
  // The standard settings allow this one path and nothing else; a further tool would have to be
  // added here too.
  EXPECT_EQ(settings.allowed, std::vector<std::string>{"/usr/bin/git"});
  const auto result = CodexCleanupCommand::run("/usr/bin/git", {"--version"}, settings);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 0);
  EXPECT_TRUE(result->output.starts_with("git version ")) << result->output;
  // Outside any repository Git ends with an error on standard error.
  const auto outside = CodexCleanupCommand::run("/usr/bin/git", {"-C", "/", "status"}, settings);
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().failure, CodexCleanupFailure::verification);
  EXPECT_TRUE(leftovers().empty());
}

}  // namespace
}  // namespace quarvel
