/*
 * Times a single reading of the process table and prints its counts and duration as one JSON line,
 * or a reader failure with exit status 1.
 */
#include <chrono>
#include <cstdio>

#include "ProbeCommand.h"
#include "ProbeOutput.h"
#include "QuarvelCore/DiagnosticCancellation.h"
#include "QuarvelSystem/SystemProcessSampler.h"

namespace quarvel::probe::process_sample {

// One sample of the real process table, short names included, for timing
// against ps.
int sampleProcesses(const std::vector<std::string>&) {
  quarvel::DiagnosticCancellation cancellation;
  quarvel::SystemProcessSampler sampler(cancellation, true);
  // The sampler is built before the clock starts, so its construction is not part of the time; a
  // steady clock is unaffected by changes to the system time.
  const auto start = std::chrono::steady_clock::now();
  auto snapshot = sampler.sample();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (!snapshot) {
    return quarvel::probe::printReaderFailure(snapshot.error(),
                                              "the process table could not be read");
  }
  // The values are only numbers and booleans, so the JSON needs no escaping.
  std::printf("{\"count\":%zu,\"omitted\":%lld,\"truncated\":%s,\"elapsedSeconds\":%.6f}\n",
              snapshot->observations.size(), static_cast<long long>(snapshot->omittedCount),
              snapshot->truncated ? "true" : "false", elapsed.count());
  return 0;
}

const bool registered = registerCommand("process-sample", {"", sampleProcesses});

}  // namespace quarvel::probe::process_sample
