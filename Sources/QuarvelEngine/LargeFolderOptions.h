#pragma once

#include <cstdint>

namespace quarvel {

// The limits of one exploration. The record keeps exactly what the caller set;
// the effective*() accessors give the clamped values the scanner applies.
struct LargeFolderOptions {
  explicit LargeFolderOptions(bool excludeDependencies)
      : excludeDependencies(excludeDependencies) {}

  bool excludeDependencies = false;      // skip "node_modules" and "vendor" folders
  bool restrictToCurrentUser = false;    // skip entries owned by someone else
  std::int64_t blockEntries = 250;       // publish every this many visited entries
  std::int64_t trancheEntries = 250000;  // pause after this many entries per tranche
  double trancheSeconds = 120.0;         // ... or after this many seconds
  std::int64_t maxDepth = 32;
  std::int64_t maxCandidates = 10000;
  std::int64_t maxPathBytes = 16777216;

  bool operator==(const LargeFolderOptions&) const = default;

  // max(blockEntries, 1).
  std::int64_t effectiveBlockEntries() const;
  // max(trancheSeconds, 0.01); NaN counts as 0.01.
  double effectiveTrancheSeconds() const;
  // 0…32.
  int effectiveMaxDepth() const;
  // 1…10000.
  std::int64_t effectiveMaxCandidates() const;
  // 1…16777216.
  std::int64_t effectiveMaxPathBytes() const;
};

}  // namespace quarvel
