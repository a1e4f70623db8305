/*
 * Runs real tools through BoundedCommand::run and checks the output or error, the time taken and
 * the folder left behind. The fixture supplies a temporary folder in which a run makes its private
 * folder, and shell wraps a script in a call with a limit in bytes, a timeout and an optional
 * output descriptor. Time bounds tell a stop by the limit from one by the deadline, and an empty
 * temporary folder afterwards shows that the private folder was removed.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "DockerTestPrinting.h"
#include "QuarvelCacheCleanup/BoundedCommand.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using namespace std::chrono_literals;
using testing::readWhole;
using testing::TemporaryFolder;
using Result = std::expected<std::string, BackupError>;

// A set is used because the order in which env prints its variables is not fixed.
std::set<std::string> linesOf(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.insert(line);
  return lines;
}

class BoundedCommandTest : public ::testing::Test {
 protected:
  BoundedCommandTest() { tree.folder("temporary", 0700); }

  PrivateFolderPlaces places() const {
    return {(tree / "temporary").string(), std::nullopt, ::geteuid()};
  }
  bool temporaryIsEmpty() const { return std::filesystem::is_empty(tree / "temporary"); }

  Result shell(const std::string& script, std::int64_t limit,
               std::chrono::duration<double> timeout = 10s,
               std::optional<int> output = std::nullopt) const {
    return BoundedCommand::run("/bin/sh", {"-c", script}, std::nullopt, output, {}, timeout, limit,
                               places());
  }

  TemporaryFolder tree;
};

TEST_F(BoundedCommandTest, ReturnsTheOutputUpToTheLimitAndRefusesMore) {
  struct Case {
    const char* script;
    std::int64_t limit;
    Result result;
  };
  // The limit is inclusive: ten bytes pass with a limit of 10 and eleven do not, and a limit of 0
  // still accepts a tool that prints nothing. A tool that exits with 3 or is killed by a signal
  // gives io even though its output fits.
  const Case cases[] = {
      {"exit 0", 0, ""},
      {"printf 1234567890", 10, "1234567890"},
      // Over the limit while the tool still runs: stopped.
      {"printf 12345678901; sleep 30", 10, std::unexpected(BackupError::io)},
      // Over the limit only once the tool had ended (a leftover writes late).
      {"(sleep 0.3; printf 12345678901) & exit 0", 10, std::unexpected(BackupError::unsupported)},
      {"printf 123; exit 3", 10, std::unexpected(BackupError::io)},
      {"kill -9 $$", 10, std::unexpected(BackupError::io)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(shell(c.script, c.limit), c.result);
    // Five seconds is far below both the 30 second sleep in the script and the default 10 second
    // timeout, so passing shows that the limit stopped the tool.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_TRUE(temporaryIsEmpty());
  }
}

TEST_F(BoundedCommandTest, ANegativeLimitRefusesWithoutStartingTheTool) {
  // The file made by touch would be proof that the tool ran.
  EXPECT_EQ(shell("touch " + (tree / "ran").string(), -1),
            std::unexpected(BackupError::unsupported));
  EXPECT_FALSE(std::filesystem::exists(tree / "ran"));
}

TEST_F(BoundedCommandTest, AToolThatWillNotEndIsStoppedAtTheDeadline) {
  // The second ignores the terminate request and is killed after the grace.
  for (const char* script : {"sleep 30", "trap '' TERM; while :; do sleep 0.05; done"}) {
    SCOPED_TRACE(script);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(shell(script, 100, 0.3s), std::unexpected(BackupError::io));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    // The lower bound shows the tool had its full 0.3 seconds; the upper one leaves 2.7 seconds
    // for the terminate request, the grace and the kill.
    EXPECT_GE(elapsed, 300ms);
    EXPECT_LT(elapsed, 3s);
    EXPECT_TRUE(temporaryIsEmpty());
  }
}

TEST_F(BoundedCommandTest, TheFixedEnvironmentWinsAndTheCallersOtherEntriesPass) {
  auto result = BoundedCommand::run(
      "/usr/bin/env", {}, std::nullopt, std::nullopt,
      {{"HOME", "/home/someone"}, {"PATH", "/opt/bin"}, {"LANG", "es_ES.UTF-8"}, {"EXTRA", "kept"}},
      10s, 4096, places());
  ASSERT_TRUE(result.has_value()) << toString(result.error());
  const auto lines = linesOf(*result);
  // The private folder's name is not known beforehand, so it is taken from the tool's own HOME and
  // then used in the expected set, which also fails on an extra variable.
  std::string folder;
  for (const auto& line : lines) {
    if (line.starts_with("HOME=")) folder = line.substr(5);
  }
  EXPECT_TRUE(folder.starts_with((tree / "temporary/Quarvel-Command-").string())) << folder;
  EXPECT_EQ(lines, (std::set<std::string>{"PATH=/usr/bin:/bin", "LANG=C", "HOME=" + folder,
                                          "DOCKER_CONFIG=" + folder, "EXTRA=kept"}));
  EXPECT_TRUE(temporaryIsEmpty());
}

TEST_F(BoundedCommandTest, WithTheCallersOutputOnlyTheDeadlineStopsTheTool) {
  const int output = ::open((tree / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(output, 0);
  // Far more than the limit goes to the caller's file, and is not judged.
  EXPECT_EQ(shell("printf 123456789012345", 4, 10s, output), Result(""));
  EXPECT_EQ(readWhole(tree / "out"), "123456789012345");
  const auto started = std::chrono::steady_clock::now();
  // The descriptor is used again, so the first run must have left it open; the test closes it at
  // the end.
  EXPECT_EQ(shell("printf more; sleep 30", 4, 0.3s, output), std::unexpected(BackupError::io));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
  ::close(output);
}

TEST_F(BoundedCommandTest, ThePrivateFolderIsInTheTemporaryFolderElseTheRuntimeFolder) {
  const auto runtime = tree.folder("runtime", 0700);
  tree.folder("shared", 01777);
  struct Case {
    const char* name;
    bool temporary;
    Environment environment;
    std::optional<std::filesystem::path> place;
  };
  const Case cases[] = {
      {"both", true, {{"XDG_RUNTIME_DIR", runtime.string()}}, tree / "temporary"},
      {"runtime only", false, {{"XDG_RUNTIME_DIR", runtime.string() + "/"}}, runtime},
      // A session with neither: a folder of its own in the shared place.
      {"neither", false, {}, tree / "shared"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlatformLocations locations;
    if (c.temporary) locations.temporary = (tree / "temporary").string();
    // The shared place is then replaced by a folder of the test, so the case with neither folder
    // stays inside the test's tree.
    auto where = PrivateFolderPlaces::of(locations, c.environment, ::geteuid());
    where.shared = (tree / "shared").string();
    // printf %s adds no line break, so the output is exactly the private folder's path and its
    // parent is the chosen place.
    auto result = BoundedCommand::run("/bin/sh", {"-c", "printf %s \"$HOME\""}, std::nullopt,
                                      std::nullopt, {}, 10s, 4096, where);
    if (!c.place) {
      EXPECT_EQ(result, std::unexpected(BackupError::io));
      continue;
    }
    ASSERT_TRUE(result.has_value()) << toString(result.error());
    EXPECT_EQ(std::filesystem::path(*result).parent_path(), *c.place);
    EXPECT_TRUE(std::filesystem::is_empty(*c.place));
  }
}

}  // namespace
}  // namespace quarvel
