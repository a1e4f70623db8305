#include "QuarvelDiagnostics/DashboardResultMessage.h"

#include <variant>

#include "QuarvelCore/MemoryDiagnostic.h"
#include "QuarvelDiagnostics/MemoryStatusWord.h"
#include "QuarvelLocalization/Localizer.h"

namespace quarvel {
namespace {

struct SummaryOf {
  const Localizer& localizer;

  std::string operator()(const DiagnosticReport& report) const {
    const bool unavailable = report.status == DiagnosticStatus::unavailable;
    if (report.diagnosticID == MemoryDiagnostic::identifier) {
      // Without the level nothing can be said about the memory's state.
      if (unavailable || !report.metrics.contains("pressureLevel")) {
        return localizer.text("report.memory.partial");
      }
      return localizer.text("report.memory", {localizer.text(memoryStatusKey(report))});
    }
    return localizer.text(unavailable ? "report.unavailable" : "report.storage");
  }
  std::string operator()(const ProcessReport&) const { return localizer.text("report.processes"); }
  std::string operator()(const FileCandidatesReport& report) const {
    // A scan that could not even start, as opposed to one that saw part of
    // the folder before it stopped.
    const bool neverStarted = report.status == DiagnosticStatus::unavailable &&
                              !report.cancelled.value_or(false) && !report.truncated &&
                              report.visitedEntries == 0 && report.omittedEntries == 0;
    return localizer.text(neverStarted ? "report.files.unavailable" : "report.files");
  }
};

}  // namespace

std::string localizedMessage(const DashboardResult& result, const Localizer& localizer) {
  return std::visit(SummaryOf{localizer}, result.report());
}

}  // namespace quarvel
