/*
 * Holds the slower half of an exploration's check: it pauses the control when a tranche is used
 * up, blocks the walk until a resume or a cancellation, and publishes progress around the wait.
 * start() has to come before the first check, because tranche time and publication cadence are
 * measured from the moments it stores.
 */
#include "QuarvelEngine/ExplorationCheckpoint.h"

#include <utility>

namespace quarvel {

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

bool ExplorationCheckpoint::lookUp(std::chrono::steady_clock::time_point now, bool budgetUsed,
                                   bool paused) {
  if (budgetUsed) {
    control_.pause();
    // The control is shared, so its state is read back: a resume() arriving in between skips the
    // wait.
    paused = control_.isPaused();
  }

  if (paused) {
    if (pausing_) pausing_();
    progress_.paused = true;
    progress_.budgetPause = budgetUsed;
    publishNow();
    control_.waitIfPaused(cancellation_);
    progress_.paused = false;
    progress_.budgetPause = false;
    // Counted from the end of the wait, so paused time uses none of the new tranche. With 1000
    // entries per tranche, a pause at 1000 visited puts the next at 2000.
    trancheStart_ = clock_();
    trancheStartVisited_ = progress_.visited;
    if (resuming_) resuming_();
    publishNow();
  }

  // After a pause, now is older than lastPublished_, so only a block end can publish again here.
  if (progress_.visited % block_ == 0 || now - lastPublished_ >= publicationInterval) {
    publishNow();
  }
  return !cancellation_.isCancelled();
}

}  // namespace quarvel
