#pragma once

#include <string>
#include <variant>

#include "QuarvelCore/DiagnosticReport.h"
#include "QuarvelCore/FileCandidatesReport.h"
#include "QuarvelCore/ProcessReport.h"

namespace quarvel {

// The report of one finished reading: a system report (storage, memory, or a
// files reading refused before it started), a process report, or a
// file-candidates report. Neither compared nor coded.
class DashboardResult {
 public:
  using Report = std::variant<DiagnosticReport, ProcessReport, FileCandidatesReport>;

  static DashboardResult system(DiagnosticReport report) {
    return DashboardResult(std::move(report));
  }
  static DashboardResult processes(ProcessReport report) {
    return DashboardResult(std::move(report));
  }
  static DashboardResult files(FileCandidatesReport report) {
    return DashboardResult(std::move(report));
  }

  const Report& report() const { return report_; }

  // The payload of one case, or nullptr for the other cases.
  const DiagnosticReport* systemReport() const { return std::get_if<DiagnosticReport>(&report_); }
  const ProcessReport* processReport() const { return std::get_if<ProcessReport>(&report_); }
  const FileCandidatesReport* filesReport() const {
    return std::get_if<FileCandidatesReport>(&report_);
  }

  // A system report is never cancelled; the others only when their cancelled
  // flag is present and true.
  bool wasCancelled() const;

  // The report's own message, whatever the case.
  const std::string& message() const;

 private:
  explicit DashboardResult(Report report) : report_(std::move(report)) {}
  Report report_;
};

}  // namespace quarvel
