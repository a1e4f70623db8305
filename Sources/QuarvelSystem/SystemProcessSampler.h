#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "QuarvelCore/DiagnosticCancellation.h"
#include "QuarvelCore/ReaderInterfaces.h"
#include "QuarvelSystem/MonotonicClock.h"

namespace quarvel {

// One sample of the process table from /proc: every process of the current
// user with its identity (start time), CPU time, resident memory and, on
// request, its short name. Processes of other users, and those that vanish
// or cannot be parsed, are counted as omitted.
class SystemProcessSampler : public ProcessSampling {
 public:
  static constexpr std::size_t maximumProcesses = 4096;
  static constexpr double budgetSeconds = 3.0;

  // What the sampler reads and how it keeps time; tests point it at a fixture
  // tree and drive the clock and the pause themselves.
  struct Environment {
    std::string procRoot = "/proc";
    MonotonicClock clock;         // the steady clock when empty
    std::function<void()> sleep;  // the pause; one second on the token when empty
    long ticksPerSecond = 0;      // sysconf(_SC_CLK_TCK) when 0
    long pageSize = 0;            // sysconf(_SC_PAGESIZE) when 0
  };

  // The token must outlive the sampler; it is polled before every process.
  SystemProcessSampler(DiagnosticCancellation& cancellation, bool includeShortNames);
  SystemProcessSampler(DiagnosticCancellation& cancellation, bool includeShortNames,
                       Environment environment);

  std::expected<ProcessSnapshot, ReaderError> sample() override;
  void pause() override;

 private:
  DiagnosticCancellation& cancellation_;
  bool includeShortNames_;
  Environment environment_;
};

}  // namespace quarvel
