#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelCodex/CodexDiscoveryReport.h"
#include "QuarvelCodex/CodexInventoryCancellation.h"
#include "QuarvelCodex/CodexProjectLocation.h"
#include "QuarvelSystem/MonotonicClock.h"
#include "QuarvelSystem/PlatformLocations.h"

namespace quarvel {

// What a scan needs of the system besides its budgets. The app and the probe
// fill it for the user; tests for their fake home.
struct CodexDiscoverySettings {
  // The effective user's home from the password database, never walked as a
  // starting folder (whatever home the locations were made for).
  std::optional<std::string> systemHome;
  // The clean-up's protected roots (CodexProjectCleanup::protectedRoots).
  std::vector<std::string> protectedRoots;
  MonotonicClock clock = systemMonotonicClock();
  // Told of each entry once it is counted, before it is looked at.
  std::function<void(const std::string& folder, std::string_view name)> entryRead;
};

// Finds the user's local projects (a ".git", "Package.swift" or
// "package.json") below a fixed set of folders, reading metadata only,
// following no link and staying on each starting folder's volume, within
// budgets of entries, depth, projects and time.
struct CodexProjectDiscovery {
  CodexProjectDiscovery() = delete;

  static constexpr std::array<std::string_view, 2> codexFolders = {"worktrees",
                                                                   ".chatgpt-projects"};
  static constexpr std::array<std::string_view, 8> homeCodeFolders = {
      "Projects", "Developer", "Development", "Code", "code", "src", "Documents", "Desktop"};
  static constexpr std::array<std::string_view, 13> neverEntered = {
      "node_modules", "build",    "dist",   "target", "vendor", "Library",
      "Applications", "Pictures", "Photos", "Music",  "Movies", "Mobile Documents",
      "CloudStorage"};
  static constexpr std::array<std::string_view, 2> manifests = {"Package.swift", "package.json"};
  static constexpr std::string_view gitMarker = ".git";
  static constexpr std::array<std::string_view, 2> generatedFolders = {".build", "node_modules"};

  // The page's budgets.
  static constexpr std::int64_t standardEntries = 20'000;
  static constexpr std::int64_t standardDepth = 5;
  static constexpr std::int64_t standardProjects = 200;
  static constexpr double standardSeconds = 8.0;

  // The Codex home's two work folders (when there is a Codex home), then the
  // home's code folders. Touches no disk.
  static std::vector<CodexProjectLocation> locations(const std::string& home,
                                                     const Environment& environment);

  // Never fails: every problem is counted or flagged in the report, which
  // holds what was found so far. Blocking.
  static CodexDiscoveryReport scan(const std::vector<CodexProjectLocation>& locations,
                                   const CodexInventoryCancellation& cancellation,
                                   std::int64_t maximumEntries, std::int64_t maximumDepth,
                                   std::int64_t maximumProjects, double seconds,
                                   const CodexDiscoverySettings& settings = {});
};

}  // namespace quarvel
