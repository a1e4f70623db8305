#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelCacheCleanup/CacheCleanup.h"
#include "QuarvelCacheCleanup/CacheCleanupBatchPlan.h"
#include "QuarvelCacheCleanup/CacheCleanupBatchResult.h"
#include "QuarvelCacheCleanup/CacheCleanupPolicy.h"
#include "QuarvelCacheCleanup/MavenMarkerPlan.h"
#include "QuarvelCacheCleanup/VerifiedMavenTrashBatch.h"
#include "QuarvelCore/DiagnosticCancellation.h"
#include "QuarvelSystem/MonotonicClock.h"
#include "QuarvelTrash/TrashMover.h"

namespace quarvel {

// What the move of a reviewed selection reads besides its arguments; tests
// replace it.
struct ReviewedCacheMoveServices {
  // Replaces the default in-use check of the plans and of the markers.
  CacheActivityCheck activity;
  CacheCleanupEnvironment environment;
  // The progress throttle's clock.
  MonotonicClock clock = systemMonotonicClock();
};

// The part of a prepared review that the user kept: some of its cache plans
// and, as one unit, all of its Maven markers or none. Moving it runs the
// plans one after another, then hands the markers to the verified batch.
struct ReviewedCacheSelection {
  // The selection identifier that stands for every prepared marker.
  static constexpr std::string_view mavenMarkersID = "maven-markers";
  // The least time between two progress reports passed on.
  static constexpr std::chrono::milliseconds progressInterval{100};

  // Where the selection's items go: cache items one at a time, staged
  // markers a batch at a time.
  struct Mover {
    TrashItemMover items;
    VerifiedTrashRecycler markers;

    // Both into the Trash of `mover`, which they keep alive.
    static Mover trash(std::shared_ptr<const TrashMover> mover);
  };

  using Services = ReviewedCacheMoveServices;

  using Progress = std::function<void(int done, int total)>;

  CacheCleanupBatchPlan batch;  // a new batch of the kept plans, no blocks
  std::vector<MavenMarkerPlan> markers;

  ReviewedCacheSelection() = default;
  // Plans are kept by their row's id, in review order; an unknown id is
  // ignored.
  ReviewedCacheSelection(const CacheCleanupBatchPlan& review,
                         const std::vector<MavenMarkerPlan>& markers,
                         const std::set<std::string>& selected);

  bool empty() const { return batch.plans.empty() && markers.empty(); }

  // One result per kept plan, in order, then one per kept marker. A cancel
  // is looked at between plans: a started plan runs to its end and the
  // later ones are not attempted; the marker batch still gets the token and
  // honours it itself. Progress is (done, total) over plans and markers,
  // passed on for the first unit, the last, and otherwise at most every
  // `progressInterval`. `verifiedBatches` false attempts no marker: the
  // verified batch is the only way markers leave. Every move is recorded in
  // the move journal at `movesFolder` first. Never fails.
  std::vector<CacheCleanupBatchResult> execute(const CacheCleanupPolicy& policy,
                                               DiagnosticCancellation& cancellation,
                                               int markerConcurrency, bool verifiedBatches,
                                               const Mover& mover, const std::string& movesFolder,
                                               const Progress& progress = {},
                                               const Services& services = Services()) const;

  // Every path the selection set out to move: the kept plans' items and the
  // kept markers' files.
  std::set<std::string> originalPaths() const;

  // The paths whose move the results confirm, among this selection's own.
  std::set<std::string> confirmedPaths(const std::vector<CacheCleanupBatchResult>& results) const;

  // The logical bytes of the plans' items and the markers' files.
  static std::int64_t totalBytes(const std::vector<CacheCleanupPlan>& plans,
                                 const std::vector<MavenMarkerPlan>& markers);
};

}  // namespace quarvel
