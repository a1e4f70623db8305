/*
 * Checks that DashboardResult hands on the message of whichever report it wraps and counts as
 * cancelled only if that report's flag is present and true.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "QuarvelDiagnostics/DashboardResult.h"

namespace quarvel {
namespace {

// Takes the flag as an optional because absent and false are different states that must give the
// same answer.
ProcessReport processReport(std::optional<bool> cancelled) {
  ProcessReport report;
  report.message = "procesos";
  report.cancelled = cancelled;
  return report;
}

FileCandidatesReport filesReport(std::optional<bool> cancelled) {
  FileCandidatesReport report;
  report.message = "archivos";
  report.cancelled = cancelled;
  return report;
}

TEST(DashboardResult, IsCancelledOnlyWhenTheReportSaysSo) {
  struct Case {
    const char* name;
    DashboardResult result;
    bool cancelled;
    const char* message;
  };
  // A system result wraps a DiagnosticReport and is not cancelled here even though its status is
  // unavailable: a reading that failed or was refused is not one the user stopped.
  const Case cases[] = {
      {"system",
       DashboardResult::system(DiagnosticReport("files.candidates", DiagnosticStatus::unavailable,
                                                {}, "Elige una carpeta antes de analizar.")),
       false, "Elige una carpeta antes de analizar."},
      {"processes absent", DashboardResult::processes(processReport(std::nullopt)), false,
       "procesos"},
      {"processes false", DashboardResult::processes(processReport(false)), false, "procesos"},
      {"processes true", DashboardResult::processes(processReport(true)), true, "procesos"},
      {"files absent", DashboardResult::files(filesReport(std::nullopt)), false, "archivos"},
      {"files false", DashboardResult::files(filesReport(false)), false, "archivos"},
      {"files true", DashboardResult::files(filesReport(true)), true, "archivos"},
  };
  for (const Case& c : cases) {
    // Names the table row in a failure, since the expectations below are shared by all rows.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.result.wasCancelled(), c.cancelled);
    EXPECT_EQ(c.result.message(), c.message);
  }
}

}  // namespace
}  // namespace quarvel
