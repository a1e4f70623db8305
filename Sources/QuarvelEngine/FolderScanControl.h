#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "QuarvelCore/DiagnosticCancellation.h"

namespace quarvel {

// Pause and continue for one exploration, shared between its caller and the
// exploration. The state is a flag, not a counter. The exploration itself
// pauses it when a tranche budget is used up.
class FolderScanControl {
 public:
  FolderScanControl() = default;
  FolderScanControl(const FolderScanControl&) = delete;
  FolderScanControl& operator=(const FolderScanControl&) = delete;

  void pause();
  // Clears the pause and wakes every waiter at once.
  void resume();
  bool isPaused() const { return paused_.load(std::memory_order_acquire); }

  // Returns at once when not paused; otherwise sleeps in slices of 0.1 s on the
  // monotonic clock until resumed or the token is cancelled. Cancellation is
  // noticed between slices, so it ends the wait within about 0.1 s and leaves
  // the control paused.
  void waitIfPaused(const DiagnosticCancellation& cancellation);

  // Told on every resume() from then on; an empty one stops it. Called under
  // the control's lock, so once replaced it is never called again: it must be
  // short and must not call the control.
  void onResume(std::function<void()> listener);

 private:
  std::mutex mutex_;
  std::condition_variable condition_;
  // Written under the mutex so that no waiter misses the wake-up; read without
  // it, since the exploration asks after every entry.
  std::atomic<bool> paused_ = false;
  std::function<void()> resumed_;
};

}  // namespace quarvel
