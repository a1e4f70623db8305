/*
 * Reads a unit's outcomes in two ways, as a count of moves and as the paths behind them.
 */
#include "QuarvelCacheCleanup/CacheCleanupBatchResult.h"

#include <algorithm>

namespace quarvel {

int CacheCleanupBatchResult::moved() const {
  return static_cast<int>(std::ranges::count_if(
      outcomes, [](const TrashMoveOutcome& outcome) { return outcome.moved; }));
}

std::vector<std::string> CacheCleanupBatchResult::movedPaths() const {
  std::vector<std::string> paths;
  // The shorter list bounds the walk: three paths with two outcomes yield at most two paths.
  const std::size_t items = std::min(originalPaths.size(), outcomes.size());
  for (std::size_t index = 0; index < items; ++index) {
    if (outcomes[index].moved) paths.push_back(originalPaths[index]);
  }
  return paths;
}

}  // namespace quarvel
