#pragma once

#include <string>
#include <vector>

#include "QuarvelTrash/TrashMoveOutcome.h"

namespace quarvel {

// What one deletion after a verified backup did.
struct PermanentRemovalResult {
  // The backup folder ("Quarvel-Backup-" + id) that was verified before
  // anything was deleted; it is kept, never removed here.
  std::string backup;
  // One per item handed to the capture, in plan order; `moved` means the
  // original was deleted. Shorter than the plan's items when the run stopped
  // at an item not confirmed deleted or at a stop request.
  std::vector<TrashMoveOutcome> outcomes;

  bool operator==(const PermanentRemovalResult&) const = default;
};

}  // namespace quarvel
