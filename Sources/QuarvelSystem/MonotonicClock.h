#pragma once

#include <chrono>
#include <functional>

namespace quarvel {

// Budgets and waits read this clock, never the wall clock. Injected so that
// tests of long budgets run in milliseconds.
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

inline MonotonicClock systemMonotonicClock() {
  return [] { return std::chrono::steady_clock::now(); };
}

}  // namespace quarvel
