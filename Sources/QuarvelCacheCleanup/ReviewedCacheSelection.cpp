#include "QuarvelCacheCleanup/ReviewedCacheSelection.h"

#include <filesystem>
#include <optional>
#include <utility>

namespace quarvel {
namespace {

// Passes on the first report, the last, and the others at most once per
// interval.
class ThrottledProgress {
 public:
  ThrottledProgress(const ReviewedCacheSelection::Progress& progress, const MonotonicClock& clock)
      : progress_(progress), clock_(clock), last_(clock()) {}

  void operator()(int done, int total) {
    const auto now = clock_();
    if (done != 1 && done != total && now - last_ < ReviewedCacheSelection::progressInterval) {
      return;
    }
    last_ = now;
    if (progress_) progress_(done, total);
  }

 private:
  const ReviewedCacheSelection::Progress& progress_;
  const MonotonicClock& clock_;
  std::chrono::steady_clock::time_point last_;
};

CacheCleanupBatchResult notAttempted(const CacheCleanupPlan& plan) {
  CacheCleanupBatchResult result{plan.row.id, plan.row.name, plan.originalPaths(), {}, false};
  for (const auto& item : plan.items) {
    result.outcomes.push_back({item.name, false, std::nullopt, std::nullopt});
  }
  return result;
}

CacheCleanupBatchResult notAttempted(const MavenMarkerPlan& plan) {
  return {plan.marker.url,
          plan.item.name,
          {plan.marker.url},
          {{plan.item.name, false, std::nullopt, std::nullopt}},
          false};
}

}  // namespace

ReviewedCacheSelection::Mover ReviewedCacheSelection::Mover::trash(
    std::shared_ptr<const TrashMover> mover) {
  Mover bound;
  bound.items = [mover](const std::string& path, const std::string& originalPath,
                        const TrashTreeStamp& reviewed) {
    return mover->itemMover()(path, originalPath, reviewed);
  };
  bound.markers = [mover](const std::vector<VerifiedTrashHandOver>& items) {
    return VerifiedMavenTrashBatch::recycle(items, *mover);
  };
  return bound;
}

ReviewedCacheSelection::ReviewedCacheSelection(const CacheCleanupBatchPlan& review,
                                               const std::vector<MavenMarkerPlan>& markers,
                                               const std::set<std::string>& selected) {
  batch.id = Uuid::unique();
  for (const auto& plan : review.plans) {
    if (selected.contains(plan.row.id)) batch.plans.push_back(plan);
  }
  if (selected.contains(std::string(mavenMarkersID))) this->markers = markers;
}

std::vector<CacheCleanupBatchResult> ReviewedCacheSelection::execute(
    const CacheCleanupPolicy& policy, DiagnosticCancellation& cancellation, int markerConcurrency,
    bool verifiedBatches, const Mover& mover, const std::string& movesFolder,
    const Progress& progress, const Services& services) const {
  const int total = static_cast<int>(batch.plans.size() + markers.size());
  ThrottledProgress emit(progress, services.clock);

  std::vector<CacheCleanupBatchResult> results;
  results.reserve(batch.plans.size() + markers.size());
  for (const auto& plan : batch.plans) {
    if (cancellation.isCancelled()) {
      results.push_back(notAttempted(plan));
    } else {
      // A plan that has started runs to its end.
      CacheCleanupBatchResult result{plan.row.id, plan.row.name, plan.originalPaths(), {}, true};
      result.outcomes =
          CacheCleanup::execute(plan, services.activity, mover.items, movesFolder,
                                services.environment);
      results.push_back(std::move(result));
    }
    emit(static_cast<int>(results.size()), total);
  }

  const int planResults = static_cast<int>(results.size());
  if (!verifiedBatches) {
    for (const auto& marker : markers) results.push_back(notAttempted(marker));
    return results;
  }
  // Also after a cancel: the batch honours the token itself.
  auto markerResults = VerifiedMavenTrashBatch::execute(
      markers, policy, cancellation, markerConcurrency, services.activity, mover.markers,
      movesFolder, [&](int done, int) { emit(planResults + done, total); }, services.environment,
      services.environment.steps);
  for (auto& result : markerResults) results.push_back(std::move(result));
  return results;
}

std::set<std::string> ReviewedCacheSelection::originalPaths() const {
  std::set<std::string> paths;
  for (const auto& plan : batch.plans) {
    for (auto& path : plan.originalPaths()) paths.insert(std::move(path));
  }
  for (const auto& marker : markers) paths.insert(marker.marker.url);
  return paths;
}

std::set<std::string> ReviewedCacheSelection::confirmedPaths(
    const std::vector<CacheCleanupBatchResult>& results) const {
  const std::set<std::string> own = originalPaths();
  std::set<std::string> confirmed;
  for (const auto& result : results) {
    for (const auto& outcome : result.outcomes) {
      if (!outcome.moved) continue;
      for (const auto& path : result.originalPaths) {
        if (std::filesystem::path(path).filename() == outcome.name && own.contains(path)) {
          confirmed.insert(path);
        }
      }
    }
  }
  return confirmed;
}

std::int64_t ReviewedCacheSelection::totalBytes(const std::vector<CacheCleanupPlan>& plans,
                                                const std::vector<MavenMarkerPlan>& markers) {
  std::int64_t total = 0;
  for (const auto& plan : plans) {
    for (const auto& item : plan.items) total += item.logicalBytes;
  }
  for (const auto& marker : markers) total += marker.item.logicalBytes;
  return total;
}

}  // namespace quarvel
