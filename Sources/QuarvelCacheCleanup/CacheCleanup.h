#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelCacheCleanup/CacheCleanupActivity.h"
#include "QuarvelCacheCleanup/CacheCleanupPlan.h"
#include "QuarvelCacheCleanup/CacheCleanupPolicy.h"
#include "QuarvelStorageAreas/StorageAreaKind.h"
#include "QuarvelStorageAreas/StorageAreaRow.h"
#include "QuarvelSystem/MonotonicClock.h"
#include "QuarvelSystem/SystemResult.h"
#include "QuarvelTrash/CacheCleanupError.h"
#include "QuarvelTrash/TrashMoveOutcome.h"
#include "QuarvelTrash/TrashMover.h"
#include "QuarvelTrash/TrashReviewItem.h"

namespace quarvel {

// An in-use check a caller supplies in place of the default one: fails to
// refuse the provider's paths.
using CacheActivityCheck = std::function<std::expected<void, CacheCleanupError>(
    CacheProvider, const std::vector<std::string>&)>;

// What the preparation reads besides the file system; tests replace it.
struct CacheCleanupEnvironment {
  MonotonicClock clock = systemMonotonicClock();
  // The default in-use check, run unless the policy is the sandbox's.
  std::function<CacheActivityResult(CacheProvider, const std::vector<std::string>&)> inspect =
      [](CacheProvider provider, const std::vector<std::string>& paths) {
        return CacheCleanupActivity::inspect(provider, paths);
      };
  std::function<SystemResult<bool>(int)> localVolume;  // default: isLocalVolume
  // Called at each step of a careful move (tests and the probe); none by default.
  TrashMoveStepHook steps{};
};

// Turns measured cache rows into verified plans with a fingerprint of every
// entry that would move.
class CacheCleanup {
 public:
  CacheCleanup() = delete;

  // The allow-list, the row's measurement, the in-use check before and
  // after, the folders' identities and a snapshot of each item. Errors of a
  // supplied check pass through as they are.
  static std::expected<CacheCleanupPlan, CacheCleanupError> prepare(
      const StorageAreaRow& row, StorageAreaKind kind, const CacheCleanupPolicy& policy,
      const CacheActivityCheck& activity = {},
      const CacheCleanupEnvironment& environment = CacheCleanupEnvironment());

  // The folder that directly holds the row's items: the pip cache itself
  // for its fixed items, else the row's parent folder.
  static std::string itemsFolder(const StorageAreaRow& row, CacheProvider provider,
                                 const CacheCleanupPolicy& policy);

  // The stamps of one item folder and everything under it, read through
  // descriptors without following links, within 10 seconds, 32 levels,
  // 100,000 entries and 20 MiB of path bytes. Only owned, unshared,
  // unlocked folders and single-link regular files on the item's mount pass.
  static std::expected<TrashReviewItem, CacheCleanupError> snapshot(
      const std::string& parent, std::string_view name,
      const CacheCleanupEnvironment& environment = CacheCleanupEnvironment());

  // Moves the plan's items one at a time through the careful capture, each
  // only while it is exactly as reviewed and nobody uses it: the in-use
  // check runs before the item is touched, before its capture and, with the
  // staged path among the targets, right before the mover. The mover gets
  // the staged path and the item's path in its cache. Each move is recorded
  // in the move journal at `movesFolder` first. One outcome per item, in
  // order; after the first item not moved nothing more is touched.
  static std::vector<TrashMoveOutcome> execute(
      const CacheCleanupPlan& plan, const CacheActivityCheck& activity, const TrashItemMover& mover,
      const std::string& movesFolder,
      const CacheCleanupEnvironment& environment = CacheCleanupEnvironment());
};

}  // namespace quarvel
