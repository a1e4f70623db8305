#pragma once

#include <optional>
#include <string>

#include "QuarvelTrash/CacheCleanupError.h"

namespace quarvel {

// What became of one entry handed to a move: moved and confirmed gone, or
// not, and then whether it was left in its staging folder.
struct TrashMoveOutcome {
  std::string name;  // the entry's name inside its root
  bool moved =
      false;  // the mover ran and the entry was confirmed gone from where it was handed over
  // The staging folder (a path) that still holds the entry and its recovery
  // receipt, when it could not be put back; else, when the mover took
  // another object than the entry and could not give it back, where that
  // object lies in the Trash (restorable there); absent in every other case.
  std::optional<std::string> recoveryURL;
  // Why it failed on the careful capture's path: a CacheCleanupError that a
  // caller's function failed with, else `changed`. Absent on success and on
  // the direct path.
  std::optional<CacheCleanupError> cacheFailure;

  bool operator==(const TrashMoveOutcome&) const = default;
};

}  // namespace quarvel
