/*
 * Reduces whichever report a result holds to the same three facts by visiting it with one overload
 * per report type, so callers need not know the type.
 */
#include "QuarvelDiagnostics/ResultFacts.h"

#include <variant>

namespace quarvel {
namespace {

struct FactsOf {
  ResultFacts operator()(const DiagnosticReport& report) const {
    return {.status = report.status, .partialCoverage = false, .cancelled = false};
  }
  ResultFacts operator()(const ProcessReport& report) const {
    // Any one condition is enough: two samples with nothing omitted or truncated still count as
    // partial coverage.
    return {.status = report.status,
            .partialCoverage =
                report.omittedReadCount > 0 || report.truncated || report.sampleCount < 3,
            .cancelled = report.cancelled.value_or(false)};
  }
  ResultFacts operator()(const FileCandidatesReport& report) const {
    return {.status = report.status,
            .partialCoverage = report.omittedEntries > 0 || report.truncated,
            .cancelled = report.cancelled.value_or(false)};
  }
};

}  // namespace

ResultFacts ResultFacts::of(const DashboardResult& result) {
  return std::visit(FactsOf{}, result.report());
}

}  // namespace quarvel
