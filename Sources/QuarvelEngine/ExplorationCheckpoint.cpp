#include "QuarvelEngine/ExplorationCheckpoint.h"

#include <utility>

namespace quarvel {

namespace {

constexpr std::chrono::duration<double> publicationInterval(0.25);

}  // namespace

ExplorationCheckpoint::ExplorationCheckpoint(const LargeFolderOptions& options,
                                             const DiagnosticCancellation& cancellation,
                                             FolderScanControl& control,
                                             FolderScanProgress& progress, MonotonicClock clock,
                                             std::function<void()> publish)
    : cancellation_(cancellation),
      control_(control),
      progress_(progress),
      clock_(std::move(clock)),
      publish_(std::move(publish)),
      trancheEntries_(options.trancheEntries),
      trancheSeconds_(options.effectiveTrancheSeconds()),
      block_(options.effectiveBlockEntries()) {}

void ExplorationCheckpoint::start(std::chrono::steady_clock::time_point scanStart) {
  trancheStart_ = scanStart;
  trancheStartVisited_ = 0;
  lastPublished_ = scanStart;
}

void ExplorationCheckpoint::onPause(std::function<void()> pausing, std::function<void()> resuming) {
  pausing_ = std::move(pausing);
  resuming_ = std::move(resuming);
}

void ExplorationCheckpoint::publishNow() {
  publish_();
  lastPublished_ = clock_();
}

bool ExplorationCheckpoint::operator()(bool stopped) {
  if (stopped || cancellation_.isCancelled()) return false;
  const auto now = clock_();

  const std::int64_t inTranche = progress_.visited - trancheStartVisited_;
  bool budgetUsed = trancheEntries_ >= 1 ? inTranche >= trancheEntries_ : inTranche > 0;
  if (!budgetUsed) budgetUsed = now - trancheStart_ >= trancheSeconds_;
  if (budgetUsed) control_.pause();

  if (control_.isPaused()) {
    if (pausing_) pausing_();
    progress_.paused = true;
    progress_.budgetPause = budgetUsed;
    publishNow();
    control_.waitIfPaused(cancellation_);
    progress_.paused = false;
    progress_.budgetPause = false;
    trancheStart_ = clock_();
    trancheStartVisited_ = progress_.visited;
    if (resuming_) resuming_();
    publishNow();
  }

  if (progress_.visited % block_ == 0 || now - lastPublished_ >= publicationInterval) {
    publishNow();
  }
  return !cancellation_.isCancelled();
}

}  // namespace quarvel
