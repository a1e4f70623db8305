#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuarvelCore/FileCandidatesReport.h"
#include "QuarvelEngine/FolderScanProgress.h"

namespace quarvel {

// What an exploration covered and what it left out, with one reason code per
// kind of omission. An empty reason list means the whole scope was covered.
struct AnalysisCoverage {
  // Reason codes, listed in this order when present.
  static constexpr const char* trancheBudgetReason = "tranche-budget";
  static constexpr const char* cancelledReason = "cancelled";
  static constexpr const char* userExclusionsReason = "user-exclusions";
  static constexpr const char* safetyExclusionsReason = "safety-exclusions";
  static constexpr const char* readErrorsReason = "read-errors-or-changes";
  static constexpr const char* depthLimitReason = "depth-limit";
  static constexpr const char* candidateLimitReason = "candidate-retention-limit";
  static constexpr const char* directoryLimitReason = "directory-tracking-limit";

  bool traversalFinished = false;
  std::int64_t visited = 0;
  std::int64_t matched = 0;
  std::int64_t retained = 0;  // candidates in the report
  std::int64_t excluded = 0;
  std::int64_t safetySkipped = 0;
  std::int64_t readErrors = 0;
  std::int64_t depthSkipped = 0;
  bool candidateRetentionLimited = false;
  bool directoryTrackingLimited = false;
  bool cancelled = false;
  bool stoppedAtBudget = false;
  std::vector<std::string> reasons;

  bool operator==(const AnalysisCoverage&) const = default;

  // A budget stop also cancels the walk; it is then listed only as
  // "tranche-budget", never as "cancelled" too.
  static AnalysisCoverage of(const FileCandidatesReport& report, const FolderScanProgress& progress,
                             bool stoppedAtBudget);

  // Every field, in field order.
  nlohmann::ordered_json toJSON() const;
};

}  // namespace quarvel
