#include "QuarvelCacheCleanup/CacheCleanupBatchResult.h"

#include <algorithm>

namespace quarvel {

int CacheCleanupBatchResult::moved() const {
  return static_cast<int>(std::ranges::count_if(
      outcomes, [](const TrashMoveOutcome& outcome) { return outcome.moved; }));
}

}  // namespace quarvel
