#pragma once

#include <functional>
#include <string>
#include <vector>

#include "QuarvelCacheCleanup/CacheCleanup.h"
#include "QuarvelCacheCleanup/CacheCleanupBatchResult.h"
#include "QuarvelCacheCleanup/CacheCleanupPolicy.h"
#include "QuarvelCacheCleanup/MavenMarkerPlan.h"
#include "QuarvelCacheCleanup/VerifiedTrashReceipt.h"
#include "QuarvelCore/DiagnosticCancellation.h"
#include "QuarvelTrash/TrashMoveStep.h"
#include "QuarvelTrash/TrashMover.h"

namespace quarvel {

// Hands staged markers to the Trash, all of one batch in one call.
using VerifiedTrashRecycler =
    std::function<VerifiedTrashReceipt(const std::vector<VerifiedTrashHandOver>&)>;

// Moves prepared Maven markers to the Trash in small batches. Each marker of
// a batch is first captured into a private staging folder beside it, with a
// recovery receipt; the batch then goes to the recycler in one call, and
// every marker is confirmed by the stamp of the file the Trash reports. A
// marker that cannot be confirmed is put back while still staged, else left
// with its receipt; after that, and after any other failure, the token is
// cancelled and the remaining batches are not attempted. Nothing is deleted.
class VerifiedMavenTrashBatch {
 public:
  VerifiedMavenTrashBatch() = delete;

  static constexpr int largestBatch = 16;

  // Called once per batch with (results so far, plans in all).
  using Progress = std::function<void(int done, int total)>;

  // One result per plan, in plan order. `batchSize` is clamped to 1...16.
  // `activity` replaces the default in-use check of the Java tools (none
  // under the sandbox policy); it runs before the captures and, on the
  // marker and staged paths, right before the recycler, once more when it
  // answers `activityUnknown`. `cancellation` is looked at between steps;
  // the batch cancels it itself on every failure. Each marker's move is
  // recorded in the move journal at `movesFolder` first. Never fails.
  static std::vector<CacheCleanupBatchResult> execute(
      const std::vector<MavenMarkerPlan>& plans, const CacheCleanupPolicy& policy,
      DiagnosticCancellation& cancellation, int batchSize, const CacheActivityCheck& activity,
      const VerifiedTrashRecycler& recycler, const std::string& movesFolder,
      const Progress& progress = {},
      const CacheCleanupEnvironment& environment = CacheCleanupEnvironment(),
      const TrashMoveStepHook& hook = {});

  // The recycler of the user's Trash: each item through `mover` in turn,
  // with its original path for the Trash's record; `failed` and no further
  // hand-over once one fails. Synchronous: it returns when every item it
  // handed over is in the Trash or stayed where it was.
  static VerifiedTrashReceipt recycle(const std::vector<VerifiedTrashHandOver>& items,
                                      const TrashMover& mover);

  // `recycle` bound to a mover, which must outlive it.
  static VerifiedTrashRecycler recycler(const TrashMover& mover);
};

}  // namespace quarvel
