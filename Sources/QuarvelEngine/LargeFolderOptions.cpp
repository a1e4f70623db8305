/*
 * Each accessor computes its bounded value from the stored field on every call, so a field changed
 * later counts from the next call.
 */
#include "QuarvelEngine/LargeFolderOptions.h"

#include <algorithm>

namespace quarvel {

std::int64_t LargeFolderOptions::effectiveBlockEntries() const {
  return std::max<std::int64_t>(blockEntries, 1);
}

// std::max(trancheSeconds, 0.01) would let NaN through; infinity passes unchanged.
double LargeFolderOptions::effectiveTrancheSeconds() const {
  return trancheSeconds >= 0.01 ? trancheSeconds : 0.01;  // NaN fails the comparison
}

// Clamped in 64 bits before narrowing: 4294967296 gives 32, where casting first would give 0.
int LargeFolderOptions::effectiveMaxDepth() const {
  return static_cast<int>(std::clamp<std::int64_t>(maxDepth, 0, 32));
}

std::int64_t LargeFolderOptions::effectiveMaxCandidates() const {
  return std::clamp<std::int64_t>(maxCandidates, 1, 10000);
}

// Zero or a negative limit becomes 1.
std::int64_t LargeFolderOptions::effectiveMaxPathBytes() const {
  return std::clamp<std::int64_t>(maxPathBytes, 1, 16777216);
}

}  // namespace quarvel
