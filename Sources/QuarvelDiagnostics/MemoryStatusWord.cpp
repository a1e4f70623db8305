/*
 * Looks the metric up, converts its number to a pressure level and maps that to a string literal,
 * so the returned view stays valid after the report is gone.
 */
#include "QuarvelDiagnostics/MemoryStatusWord.h"

#include "QuarvelCore/ReaderRecords.h"

namespace quarvel {

std::string_view memoryStatusKey(const DiagnosticReport& report) {
  const auto found = report.metrics.find("pressureLevel");
  if (found == report.metrics.end()) return "unavailable";
  const auto level = memoryPressureFromRaw(found->second);
  if (!level) return "unavailable";
  switch (*level) {
    case MemoryPressure::normal: return "normal";
    case MemoryPressure::elevated: return "elevated";
    case MemoryPressure::critical: return "critical";
  }
  return "unavailable";
}

}  // namespace quarvel
