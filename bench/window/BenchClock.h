#pragma once

#include <time.h>

#include <chrono>

namespace quarvel::bench {

// One moment of a run: the wall clock, the whole process's CPU time and the
// calling thread's.
struct Moment {
  std::chrono::steady_clock::time_point wall;
  double processCpu = 0;  // seconds
  double threadCpu = 0;   // seconds

  static Moment now() {
    return {std::chrono::steady_clock::now(), cpuSeconds(CLOCK_PROCESS_CPUTIME_ID),
            cpuSeconds(CLOCK_THREAD_CPUTIME_ID)};
  }

  // Seconds of wall time from `start` to this moment.
  double since(const Moment& start) const {
    return std::chrono::duration<double>(wall - start.wall).count();
  }

 private:
  static double cpuSeconds(clockid_t clock) {
    timespec time{};
    clock_gettime(clock, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
  }
};

}  // namespace quarvel::bench
