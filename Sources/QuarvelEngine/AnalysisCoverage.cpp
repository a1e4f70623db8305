/*
 * Merges the scan's counters, the report's own state and the caller's budget flag into one record,
 * then derives the reason codes from the merged fields. The codes are computed once, in of(), and
 * toJSON() only copies them, so changing a field afterwards does not update the list.
 */
#include "QuarvelEngine/AnalysisCoverage.h"

namespace quarvel {

AnalysisCoverage AnalysisCoverage::of(const FileCandidatesReport& report,
                                      const FolderScanProgress& progress, bool stoppedAtBudget) {
  AnalysisCoverage coverage;
  coverage.traversalFinished = progress.traversalFinished;
  coverage.visited = progress.visited;
  coverage.matched = progress.matches;
  coverage.retained = static_cast<std::int64_t>(report.candidates.size());
  coverage.excluded = progress.excluded;
  coverage.safetySkipped = progress.safetySkipped;
  coverage.readErrors = progress.errors;
  coverage.depthSkipped = progress.depthSkipped;
  coverage.candidateRetentionLimited = progress.candidateLimit;
  coverage.directoryTrackingLimited = progress.directoryLimit;
  coverage.cancelled = report.cancelled.value_or(false);
  coverage.stoppedAtBudget = stoppedAtBudget;

  auto& reasons = coverage.reasons;
  // A budget stop with three read errors gives "tranche-budget" then "read-errors-or-changes",
  // while the cancelled field keeps the report's own value.
  if (stoppedAtBudget) {
    reasons.push_back(trancheBudgetReason);
  } else if (coverage.cancelled) {
    reasons.push_back(cancelledReason);
  }
  // These tests are independent, so one scan can list several omissions; their sequence here sets
  // the order of the codes.
  if (coverage.excluded > 0) reasons.push_back(userExclusionsReason);
  if (coverage.safetySkipped > 0) reasons.push_back(safetyExclusionsReason);
  if (coverage.readErrors > 0) reasons.push_back(readErrorsReason);
  if (coverage.depthSkipped > 0) reasons.push_back(depthLimitReason);
  if (coverage.candidateRetentionLimited) reasons.push_back(candidateLimitReason);
  if (coverage.directoryTrackingLimited) reasons.push_back(directoryLimitReason);
  return coverage;
}

// The ordered type keeps keys as inserted, where the library's default type would sort them, so
// moving a line changes the output.
nlohmann::ordered_json AnalysisCoverage::toJSON() const {
  nlohmann::ordered_json json;
  json["traversalFinished"] = traversalFinished;
  json["visited"] = visited;
  json["matched"] = matched;
  json["retained"] = retained;
  json["excluded"] = excluded;
  json["safetySkipped"] = safetySkipped;
  json["readErrors"] = readErrors;
  json["depthSkipped"] = depthSkipped;
  json["candidateRetentionLimited"] = candidateRetentionLimited;
  json["directoryTrackingLimited"] = directoryTrackingLimited;
  json["cancelled"] = cancelled;
  json["stoppedAtBudget"] = stoppedAtBudget;
  json["reasons"] = reasons;
  return json;
}

}  // namespace quarvel
