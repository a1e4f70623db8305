#pragma once

#include "QuarvelFileSafety/CacheCleanupError.h"
#include "QuarvelStorageAreas/StorageAreaRow.h"

namespace quarvel {

// A measured row a batch refused, and why; identified by its row's id.
struct CacheCleanupBlock {
  StorageAreaRow row;
  CacheCleanupError reason = CacheCleanupError::protected_;

  bool operator==(const CacheCleanupBlock&) const = default;
};

}  // namespace quarvel
