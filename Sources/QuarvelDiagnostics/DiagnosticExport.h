#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "QuarvelDiagnostics/DashboardResult.h"
#include "QuarvelDiagnostics/DiagnosticSection.h"
#include "QuarvelLocalization/Localizer.h"

namespace quarvel {

// The plain-text report of one finished reading, in the localizer's
// language: aggregate values, guidance and what is left out. It never holds a
// path, a file or process name or a process id. Building it reads nothing,
// writes nothing and sends nothing.
struct DiagnosticExport {
  // Whether the result is the reading of that section (right kind and id).
  // The refused files result is a system report and so has no report.
  static bool supports(const DashboardResult& result, DiagnosticSection section);

  // Nothing when supports() is false. The completion time is written in UTC.
  static std::optional<DiagnosticExport> make(const DashboardResult& result,
                                              DiagnosticSection section,
                                              std::chrono::system_clock::time_point completedAt,
                                              const Localizer& localizer);

  // New for every report built, so a preview can tell two reports apart.
  std::uint64_t id;
  // Lines joined by a line feed, ending with one.
  std::string text;
  // The report's language, for the preview's own texts.
  Localizer localizer;
};

}  // namespace quarvel
