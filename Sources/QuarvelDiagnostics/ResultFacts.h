#pragma once

#include "QuarvelCore/DiagnosticStatus.h"
#include "QuarvelDiagnostics/DashboardResult.h"

namespace quarvel {

// What the guidance reads from a result of any kind.
struct ResultFacts {
  DiagnosticStatus status = DiagnosticStatus::unavailable;
  // Part of the scope went unobserved: omitted reads or entries, a limit
  // reached, or (for processes) fewer than the three samples.
  bool partialCoverage = false;
  // Only process and file readings can be cancelled; an absent flag is false.
  bool cancelled = false;

  static ResultFacts of(const DashboardResult& result);
};

}  // namespace quarvel
