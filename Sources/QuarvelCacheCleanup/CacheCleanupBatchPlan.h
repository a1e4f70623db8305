#pragma once

#include <vector>

#include "QuarvelCacheCleanup/CacheCleanupBlock.h"
#include "QuarvelCacheCleanup/CacheCleanupPlan.h"
#include "QuarvelCore/Uuid.h"
#include "QuarvelTrash/StrandedMoves.h"

namespace quarvel {

// Many measured rows reviewed at one moment: the verified plans in row order
// and the refused rows. Never updated; a stale batch is prepared again.
struct CacheCleanupBatchPlan {
  Uuid id;
  std::vector<CacheCleanupPlan> plans;
  std::vector<CacheCleanupBlock> blocked;
  // What interrupted moves left in the folders the plans act in.
  StrandedMoves stranded;

  // The largest count among the plans (not their sum: the checks saw the
  // same processes), 0 without plans.
  int protectedForeignReferences() const;
};

}  // namespace quarvel
