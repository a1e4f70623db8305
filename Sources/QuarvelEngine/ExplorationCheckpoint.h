#pragma once

#include <cstdint>
#include <functional>

#include "QuarvelCore/DiagnosticCancellation.h"
#include "QuarvelEngine/FolderScanControl.h"
#include "QuarvelEngine/FolderScanProgress.h"
#include "QuarvelEngine/LargeFolderOptions.h"
#include "QuarvelSystem/MonotonicClock.h"

namespace quarvel {

// The one place where an exploration looks up from its walk, called at the
// start of every folder and after every entry: it ends a tranche by pausing,
// honours a pause the caller asked for, publishes at a steady cadence and says
// whether the walk goes on. A pause is always framed by two publications.
class ExplorationCheckpoint {
 public:
  // publish fills the lists of the progress and hands it to the caller.
  ExplorationCheckpoint(const LargeFolderOptions& options,
                        const DiagnosticCancellation& cancellation, FolderScanControl& control,
                        FolderScanProgress& progress, MonotonicClock clock,
                        std::function<void()> publish);

  // Starts the first tranche at the start of the exploration.
  void start(std::chrono::steady_clock::time_point scanStart);

  // Told when a pause begins, before anything is published, and when it ends
  // with a new tranche.
  void onPause(std::function<void()> pausing, std::function<void()> resuming);

  // True to go on, false to stop. `stopped` is set when the directory limit
  // ended the exploration. Asked after every entry, so the usual answer,
  // nothing to do, is given here and the rest is left to lookUp().
  bool operator()(bool stopped) {
    if (stopped || cancellation_.isCancelled()) return false;
    const auto now = clock_();
    const std::int64_t inTranche = progress_.visited - trancheStartVisited_;
    bool budgetUsed = trancheEntries_ >= 1 ? inTranche >= trancheEntries_ : inTranche > 0;
    if (!budgetUsed) budgetUsed = now - trancheStart_ >= trancheSeconds_;
    const bool paused = !budgetUsed && control_.isPaused();
    if (budgetUsed || paused || atBlockEnd() || now - lastPublished_ >= publicationInterval) {
      return lookUp(now, budgetUsed, paused);
    }
    return !cancellation_.isCancelled();
  }

 private:
  static constexpr std::chrono::duration<double> publicationInterval{0.25};

  // Whether the visited count is a whole number of blocks. One division per
  // block: a division in every entry's check cost as much as the rest of it.
  bool atBlockEnd() {
    const std::int64_t visited = progress_.visited;
    if (visited > blockStart_ && visited - blockStart_ < block_) return false;
    blockStart_ = visited - visited % block_;
    return visited == blockStart_;
  }

  // A tranche's end, a pause or a publication: `paused` is what the control
  // said when the budget was not used up.
  bool lookUp(std::chrono::steady_clock::time_point now, bool budgetUsed, bool paused);
  void publishNow();

  const DiagnosticCancellation& cancellation_;
  FolderScanControl& control_;
  FolderScanProgress& progress_;
  MonotonicClock clock_;
  std::function<void()> publish_;
  std::function<void()> pausing_;
  std::function<void()> resuming_;
  std::int64_t trancheEntries_;
  std::chrono::duration<double> trancheSeconds_;
  std::int64_t block_;
  std::int64_t blockStart_ = 0;  // the last whole number of blocks atBlockEnd() met
  std::chrono::steady_clock::time_point trancheStart_;
  std::int64_t trancheStartVisited_ = 0;
  std::chrono::steady_clock::time_point lastPublished_;
};

}  // namespace quarvel
