#pragma once

#include "QuarvelCore/ReaderInterfaces.h"

namespace quarvel {

// The reading to offer where the process table may not be sampled: it says
// so, reads nothing and ranks nothing.
class GlobalProcessAvailabilityDiagnostic : public ReadOnlyDiagnostic {
 public:
  std::string id() const override { return "processes.global-availability"; }
  DiagnosticReport run() override;
};

}  // namespace quarvel
