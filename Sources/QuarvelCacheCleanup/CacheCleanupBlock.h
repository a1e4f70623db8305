#pragma once

#include <string>
#include <utility>
#include <vector>

#include "QuarvelStorageAreas/StorageAreaRow.h"
#include "QuarvelSystem/ProcessHolder.h"
#include "QuarvelTrash/CacheCleanupError.h"

namespace quarvel {

// A measured row a batch refused, and why; identified by its row's id.
struct CacheCleanupBlock {
  CacheCleanupBlock() = default;
  CacheCleanupBlock(StorageAreaRow blocked, CacheCleanupError why, std::string folder = {})
      : row(std::move(blocked)), reason(why), recoveryFolder(std::move(folder)) {}

  StorageAreaRow row;
  CacheCleanupError reason = CacheCleanupError::protected_;
  std::string recoveryFolder;  // the staging folder a `recoveryFolder` block names
  // For `inUse`: the processes the check found using the row (at most five).
  std::vector<ProcessHolder> holders;

  bool operator==(const CacheCleanupBlock&) const = default;
};

}  // namespace quarvel
