#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "QuarvelCore/DiagnosticStatus.h"

namespace quarvel {

// The result of one reading: a status, named integer metrics and one of the
// reading's fixed Spanish messages.
struct DiagnosticReport {
  DiagnosticReport(std::string diagnosticID, DiagnosticStatus status,
                   std::map<std::string, std::int64_t> metrics, std::string message);

  std::int64_t schemaVersion = 1;
  std::string diagnosticID;
  DiagnosticStatus status = DiagnosticStatus::unavailable;
  std::map<std::string, std::int64_t> metrics;
  std::string message;

  bool operator==(const DiagnosticReport&) const = default;

  // Keys in field order: schemaVersion, diagnosticID, status, metrics, message.
  nlohmann::ordered_json toJSON() const;

  // All five keys are required; schemaVersion is kept as stored.
  static std::expected<DiagnosticReport, std::string> fromJSON(const nlohmann::json& json);
};

}  // namespace quarvel
