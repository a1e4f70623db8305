#pragma once

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "QuarvelCodex/CodexInventoryCancellation.h"
#include "QuarvelCodex/CodexInventoryError.h"
#include "QuarvelCodex/CodexInventoryLimits.h"
#include "QuarvelCodex/CodexInventoryReport.h"
#include "QuarvelSystem/MonotonicClock.h"
#include "QuarvelSystem/PlatformLocations.h"

namespace quarvel {

// Where the Codex tool keeps its data, measured from metadata alone: no
// regular file is opened, no link followed, no other mount or owner entered,
// nothing changed.
struct CodexInventory {
  CodexInventory() = delete;

  // Names whose presence, as a folder or a regular file, marks a Codex home;
  // tried in this order.
  static constexpr std::array<std::string_view, 10> rootMarkers = {
      "auth.json", "config.toml",       "history.jsonl", "sessions", "archived_sessions",
      "worktrees", ".chatgpt-projects", "skills",        "plugins",  "version.json"};
  // Folders inside the work folders that build tools usually regenerate.
  static constexpr std::array<std::string_view, 7> generatedFolderNames = {
      ".build", "node_modules", "dist", "build", "target", "__pycache__", ".next"};

  // $CODEX_HOME when it is set and not empty: the value when absolute, no
  // root otherwise. Else the home's ".codex".
  static std::optional<std::string> defaultRoot(const std::string& home,
                                                const Environment& environment);

  // The inventory of `root`. `home` is the user's home folder, which is never
  // accepted as a root. Fails only while accepting the root; once the walk has
  // begun it returns a report, partial when limits, cancellation, changes or
  // unreadable entries left parts out. Blocking.
  static std::expected<CodexInventoryReport, CodexInventoryError> scan(
      const std::string& root, const CodexInventoryLimits& limits,
      const CodexInventoryCancellation& cancellation, const std::string& home,
      const MonotonicClock& clock = systemMonotonicClock());
};

}  // namespace quarvel
