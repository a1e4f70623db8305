#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quarvel {

// The cooperative stop signal of every reading, walk and inventory. Shared by
// reference between whoever may stop the work and the workers that poll it.
// Once cancelled it stays cancelled.
class DiagnosticCancellation {
 public:
  DiagnosticCancellation() = default;
  DiagnosticCancellation(const DiagnosticCancellation&) = delete;
  DiagnosticCancellation& operator=(const DiagnosticCancellation&) = delete;

  bool isCancelled() const { return requested_.load(std::memory_order_acquire); }

  // Sets the flag and wakes every waiter at once.
  void cancel();

  // Sleeps until the interval has passed or cancellation is requested. A
  // negative or NaN interval means no wait. The deadline is on the monotonic
  // clock, so a change of the wall clock neither shortens nor stretches it.
  void wait(std::chrono::duration<double> interval);
  void wait(double seconds) { wait(std::chrono::duration<double>(seconds)); }

 private:
  std::mutex mutex_;
  std::condition_variable condition_;
  // Written under the mutex so that no waiter misses the wake-up; read without
  // it, since walks poll it after every entry.
  std::atomic<bool> requested_ = false;
};

}  // namespace quarvel
