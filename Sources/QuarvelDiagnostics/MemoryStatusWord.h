#pragma once

#include <string_view>

#include "QuarvelCore/DiagnosticReport.h"

namespace quarvel {

// The catalog key of the memory status word for the report's "pressureLevel"
// metric: "normal" (1), "elevated" (2), "critical" (4), and "unavailable"
// when the metric is missing or holds any other value.
std::string_view memoryStatusKey(const DiagnosticReport& report);

}  // namespace quarvel
