/*
 * Blocks an exploration while its pause flag is set, with one mutex guarding flag changes, the
 * resume listener and the wait.
 */
#include "QuarvelEngine/FolderScanControl.h"

#include <chrono>
#include <utility>

namespace quarvel {

void FolderScanControl::pause() {
  std::lock_guard lock(mutex_);
  paused_.store(true, std::memory_order_release);
}

void FolderScanControl::resume() {
  {
    std::lock_guard lock(mutex_);
    paused_.store(false, std::memory_order_release);
    if (resumed_) resumed_();
  }
  // Notified after the lock is released, so a woken waiter can take the mutex at once.
  condition_.notify_all();
}

void FolderScanControl::onResume(std::function<void()> listener) {
  std::lock_guard lock(mutex_);
  resumed_ = std::move(listener);
}

void FolderScanControl::waitIfPaused(const DiagnosticCancellation& cancellation) {
  constexpr auto slice = std::chrono::milliseconds(100);
  std::unique_lock lock(mutex_);
  // Cancelling does not notify the condition, so each slice ends with a fresh look at the token.
  while (paused_ && !cancellation.isCancelled()) {
    condition_.wait_until(lock, std::chrono::steady_clock::now() + slice);
  }
}

}  // namespace quarvel
