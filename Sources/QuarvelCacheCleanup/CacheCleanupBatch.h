#pragma once

#include <functional>
#include <vector>

#include "QuarvelCacheCleanup/CacheCleanup.h"
#include "QuarvelCacheCleanup/CacheCleanupBatchPlan.h"
#include "QuarvelCacheCleanup/CacheCleanupBatchResult.h"
#include "QuarvelCore/DiagnosticCancellation.h"
#include "QuarvelTrash/StrandedMoves.h"
#include "QuarvelTrash/TrashMover.h"

namespace quarvel {

// Many measured rows turned into one reviewed batch, and a reviewed batch
// moved plan after plan. Stateless; failures are data, never thrown.
class CacheCleanupBatch {
 public:
  CacheCleanupBatch() = delete;

  // Called after every plan with (plans done, plans in all).
  using Progress = std::function<void(int done, int total)>;

  // The rows that may enter a batch: allow-listed, measured completely or
  // partly, with an observed identity. Touches no file.
  static std::vector<StorageAreaRow> selectable(const std::vector<StorageAreaRow>& rows,
                                                StorageAreaKind kind,
                                                const CacheCleanupPolicy& policy);

  // One verified plan per accepted row, in row order, and one block per
  // refused row. A repeated path is dropped. The in-use check runs once per
  // owner before the plans are built and once after; the plans stay within
  // 25 seconds, 250 plans, 200,000 entries and 50 MiB of path bytes.
  static CacheCleanupBatchPlan prepare(
      const std::vector<StorageAreaRow>& rows, StorageAreaKind kind,
      const CacheCleanupPolicy& policy, const CacheActivityCheck& activity = {},
      const CacheCleanupEnvironment& environment = CacheCleanupEnvironment());

  // Adds what interrupted moves left elsewhere in the area (the Maven marker
  // scan's staging folders): a recovery folder among them turns every plan
  // into a block that names it.
  static void blockBeside(CacheCleanupBatchPlan& batch, const StrandedMoves& stranded);

  // Moves the plans one after another, one result per plan. A cancel is
  // looked at only between plans: the plans after it are not attempted.
  // `mover` is where the items go; the app passes its home Trash's mover.
  // Every move is recorded in the move journal at `movesFolder` first.
  static std::vector<CacheCleanupBatchResult> execute(
      const CacheCleanupBatchPlan& batch, const DiagnosticCancellation& cancellation,
      const CacheActivityCheck& activity, const TrashItemMover& mover,
      const std::string& movesFolder, const Progress& progress = {},
      const CacheCleanupEnvironment& environment = CacheCleanupEnvironment());
};

}  // namespace quarvel
