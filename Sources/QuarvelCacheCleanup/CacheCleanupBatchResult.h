#pragma once

#include <string>
#include <vector>

#include "QuarvelTrash/TrashMoveOutcome.h"

namespace quarvel {

// What became of one unit of a clean-up: for a cache plan, its row's id and
// name, the paths of its items and one outcome per item.
struct CacheCleanupBatchResult {
  std::string id;
  std::string name;
  std::vector<std::string> originalPaths;
  std::vector<TrashMoveOutcome> outcomes;
  // False when a cancel came before the unit started: nothing was touched.
  bool attempted = false;

  bool operator==(const CacheCleanupBatchResult&) const = default;

  // The confirmed moves.
  int moved() const;
  // The original paths of the items that reached the Trash. The unit's paths
  // and its outcomes run item by item in the same order.
  std::vector<std::string> movedPaths() const;
};

}  // namespace quarvel
