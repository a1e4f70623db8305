#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "QuarvelCore/DiagnosticStatus.h"

namespace quarvel {

// The fields every reading's report begins with, under the same keys and
// encodings in every report.
struct ReportHead {
  std::int64_t schemaVersion = 1;
  std::string diagnosticID;
  DiagnosticStatus status = DiagnosticStatus::unavailable;
  std::string message;
};

// All four keys are required; schemaVersion is kept as stored.
std::expected<ReportHead, std::string> readReportHead(const nlohmann::json& json);

// Moves a head read from JSON into a report that keeps the four fields under
// the same names.
template <class Report>
void assignReportHead(Report& report, ReportHead&& head) {
  report.schemaVersion = head.schemaVersion;
  report.diagnosticID = std::move(head.diagnosticID);
  report.status = head.status;
  report.message = std::move(head.message);
}

// Writes schemaVersion, diagnosticID, status and message in that order.
void writeReportHead(nlohmann::ordered_json& json, const ReportHead& head);

// The optional "cancelled" flag: written only when true; when present it must
// be a boolean.
void writeCancelled(nlohmann::ordered_json& json, const std::optional<bool>& cancelled);
std::expected<std::optional<bool>, std::string> readCancelled(const nlohmann::json& json);

}  // namespace quarvel
