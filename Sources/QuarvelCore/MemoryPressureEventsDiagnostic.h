#pragma once

#include "QuarvelCore/DiagnosticReport.h"
#include "QuarvelCore/MemoryPressureEventSnapshot.h"

namespace quarvel {

// Reports on the memory-pressure notices of one observation window. It
// describes only that window: no notices never means a normal state.
struct MemoryPressureEventsDiagnostic {
  static constexpr const char* id = "memory.pressure-events";

  static DiagnosticReport evaluate(const MemoryPressureEventSnapshot& snapshot);
};

}  // namespace quarvel
