#pragma once

#include <functional>
#include <optional>
#include <string_view>

namespace quarvel {

// The moments of one careful move at which a test or the probe may stop or
// pause it, in the order a successful move reaches them.
enum class TrashMoveStep {
  recorded,          // the move's journal record is written; no staging folder yet
  stagingCreated,    // the private staging folder exists, empty
  receiptWritten,    // the recovery receipt is on disk beside it
  staged,            // the entry is in the staging folder
  beforeMover,       // the staged entry passed its last checks
  trashInfoWritten,  // the Trash mover's info file is on disk; the entry has not moved
  trashRenamed,      // the Trash mover renamed the entry into files/; not yet looked at
  afterMover,        // the mover returned without an error
  confirmed,         // the entry is gone from the staging folder
};

// "staging-created", "receipt-written", ...
std::string_view toString(TrashMoveStep step);
std::optional<TrashMoveStep> trashMoveStepFromString(std::string_view text);

// Called at each step reached; none by default. It may pause the move or end
// the process, never change its course.
using TrashMoveStepHook = std::function<void(TrashMoveStep)>;

inline void reachStep(const TrashMoveStepHook& hook, TrashMoveStep step) {
  if (hook) hook(step);
}

}  // namespace quarvel
