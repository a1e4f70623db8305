#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelCodex/CodexCleanupFailure.h"
#include "QuarvelSystem/PrivateFolder.h"

namespace quarvel {

struct CodexCommandResult {
  std::int32_t status = 0;  // the exit status; only a normal exit gives a result
  std::string output;       // everything written to standard output

  bool operator==(const CodexCommandResult&) const = default;
};

// How the project checks run a tool: (absolute binary, arguments) in, the
// result or a refusal out. Tests pass fakes.
using CodexCommandRunner = std::function<CodexCleanupResult<CodexCommandResult>(
    const std::string& binary, const std::vector<std::string>& arguments)>;

// What one run is allowed: the tools, where its private folder goes, the
// deadline and the caps. Tests shorten and replace them.
struct CodexCommandSettings {
  std::vector<std::string> allowed;  // absolute paths, compared exactly
  PrivateFolderPlaces places;
  std::chrono::nanoseconds deadline = std::chrono::seconds(8);
  std::chrono::nanoseconds grace = std::chrono::milliseconds(50);
  std::size_t outputCap = 16 * 1024 * 1024;
  std::size_t errorCap = 128 * 1024;

  // Git from the tool table, and the standard limits.
  static CodexCommandSettings standard(const PrivateFolderPlaces& places);
};

// The only way the project clean-up starts another program: an allow-listed
// tool with a fixed environment, "/" as working folder, nothing on standard
// input and an empty private home that is removed afterwards. Blocking.
struct CodexCleanupCommand {
  CodexCleanupCommand() = delete;

  static constexpr std::string_view folderPrefix = "Quarvel-Codex-Probe-";
  // An empty folder of the prefix in the shared place, untouched for this
  // long, belongs to no run any more.
  static constexpr std::chrono::hours leftoverAge{24};

  // `verification`: a tool not in the table (nothing is created or started),
  // stopped at the deadline or a cap, ended by a signal, or anything at all
  // written to standard error, whatever the status. The errno of the private
  // folder or of the start is passed on. A non-zero status is a result.
  static CodexCleanupResult<CodexCommandResult> run(const std::string& binary,
                                                    const std::vector<std::string>& arguments,
                                                    const CodexCommandSettings& settings);

  static CodexCommandRunner runner(CodexCommandSettings settings);

  // A run killed before its clean-up leaves its empty folder behind, and in
  // the shared place nothing else removes it: the folders of the prefix there
  // that are the user's, 0700, empty and untouched for `leftoverAge` go
  // (PrivateFolder::removeLeftovers). Returns how many. The app calls it at
  // each project check, off the main thread.
  static int removeLeftoverFolders(
      const PrivateFolderPlaces& places,
      std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
};

}  // namespace quarvel
