#include "QuarvelCore/DiagnosticCancellation.h"

#include <algorithm>

namespace quarvel {

void DiagnosticCancellation::cancel() {
  {
    std::lock_guard lock(mutex_);
    requested_.store(true, std::memory_order_release);
  }
  condition_.notify_all();
}

void DiagnosticCancellation::wait(std::chrono::duration<double> interval) {
  const double seconds = interval.count();
  if (!(seconds > 0)) return;  // zero, negative or NaN: no wait
  // A century is "forever" and keeps the deadline arithmetic from overflowing.
  constexpr double longest = 100.0 * 365 * 24 * 3600;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(std::min(seconds, longest)));
  std::unique_lock lock(mutex_);
  condition_.wait_until(lock, deadline, [this] { return requested_.load(); });
}

}  // namespace quarvel
