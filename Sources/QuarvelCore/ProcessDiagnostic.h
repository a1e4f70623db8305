#pragma once

#include <vector>

#include "QuarvelCore/DiagnosticCancellation.h"
#include "QuarvelCore/ProcessReport.h"
#include "QuarvelCore/ReaderInterfaces.h"

namespace quarvel {

// Takes three samples of the process table one pause apart and ranks the
// processes it could observe by CPU use over the two intervals and by
// resident memory. CPU use is ranked only from comparable readings: same
// process incarnation, a counter that did not go backwards, a clock that
// advanced.
class ProcessDiagnostic {
 public:
  // The sampler must outlive the reading; the caller gives it the same
  // cancellation token it later passes to run().
  explicit ProcessDiagnostic(ProcessSampling& sampler) : sampler_(sampler) {}

  // Never fails: a failing sampler becomes an unavailable report.
  ProcessReport run(DiagnosticCancellation& cancellation);

  static ProcessReport evaluate(const std::vector<ProcessSnapshot>& snapshots, bool cancelled);

 private:
  ProcessSampling& sampler_;
};

}  // namespace quarvel
