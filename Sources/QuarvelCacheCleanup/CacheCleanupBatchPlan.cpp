/*
 * Takes the largest coverage count among a batch's plans: counts 2, 0 and 3 give 3.
 */
#include "QuarvelCacheCleanup/CacheCleanupBatchPlan.h"

#include <algorithm>

namespace quarvel {

int CacheCleanupBatchPlan::protectedForeignReferences() const {
  int largest = 0;
  for (const auto& plan : plans) largest = std::max(largest, plan.protectedForeignReferences);
  return largest;
}

}  // namespace quarvel
