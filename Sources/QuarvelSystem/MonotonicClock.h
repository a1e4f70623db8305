#pragma once

#include <time.h>

#include <chrono>
#include <functional>

namespace quarvel {

// Budgets and waits read this clock, never the wall clock. Injected so that
// tests of long budgets run in milliseconds.
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

inline MonotonicClock systemMonotonicClock() {
  return [] { return std::chrono::steady_clock::now(); };
}

// The same clock to the last scheduler tick (a few milliseconds). For loops
// that look at their budget after every entry: it costs a fraction of a full
// read, and budgets are never shorter than a hundredth of a second.
inline MonotonicClock coarseMonotonicClock() {
  return [] {
    timespec now{};
    if (::clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0) return std::chrono::steady_clock::now();
    return std::chrono::steady_clock::time_point(std::chrono::seconds(now.tv_sec) +
                                                 std::chrono::nanoseconds(now.tv_nsec));
  };
}

}  // namespace quarvel
