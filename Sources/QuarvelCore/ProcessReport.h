#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuarvelCore/DiagnosticStatus.h"
#include "QuarvelCore/ProcessUsage.h"

namespace quarvel {

// The result of the process reading: the head of a diagnostic report without
// metrics, the sample counts and the two rankings.
struct ProcessReport {
  std::int64_t schemaVersion = 1;
  std::string diagnosticID = "processes.usage";
  DiagnosticStatus status = DiagnosticStatus::unavailable;
  std::string message;
  std::int64_t sampleCount = 0;
  std::int64_t observedCount = 0;
  std::int64_t omittedReadCount = 0;
  bool truncated = false;
  std::vector<ProcessUsage> topCPU;
  std::vector<ProcessUsage> topMemory;
  std::optional<bool> cancelled;  // true when cancelled, absent otherwise

  bool operator==(const ProcessReport&) const = default;

  // Keys in field order; "cancelled" is written only when true.
  nlohmann::ordered_json toJSON() const;
  static std::expected<ProcessReport, std::string> fromJSON(const nlohmann::json& json);
};

}  // namespace quarvel
