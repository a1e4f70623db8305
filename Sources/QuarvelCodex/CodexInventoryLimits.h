#pragma once

#include <cstdint>

namespace quarvel {

// The bounds of one Codex home inventory. A negative count acts as 0, and so
// does a negative or NaN number of seconds.
struct CodexInventoryLimits {
  std::int64_t maximumEntries = 25'000;  // entries read by the whole walk
  std::int64_t maximumDepth = 24;        // deepest level still opened; root entries are level 0
  double seconds = 5.0;                  // from the start of the walk
  std::int64_t maximumRootItems = 200;
  std::int64_t maximumArtifacts = 100;  // generated-folder rows

  bool operator==(const CodexInventoryLimits&) const = default;
};

}  // namespace quarvel
