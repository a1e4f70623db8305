#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarvel {

// One project found by discovery, known by its root path. Dates are whole
// Unix seconds, absent unless above 0.
struct CodexDiscoveredProject {
  std::string root;                      // the starting folder's path with the entry names appended
  std::optional<std::int64_t> created;   // birth time, where the file system keeps one
  std::optional<std::int64_t> accessed;  // last access
  // The newest modification among the regular files the walk saw inside the
  // project (a nested project's files count only for it).
  std::optional<std::int64_t> latestObservedModification;
  // ".build" and "node_modules" that are real folders directly inside, in
  // that order.
  std::vector<std::string> generatedFolders;
  // Under a Codex-managed starting folder, or refused by the structural root
  // check of the clean-up.
  bool isProtected = false;
  // A ".git" folder or regular file of the user's.
  bool gitDetected = false;

  bool operator==(const CodexDiscoveredProject&) const = default;
};

}  // namespace quarvel
