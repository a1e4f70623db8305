/*
 * Writes a diagnostic report as JSON and reads it back, passing the first problem found to the
 * caller as text. Reading takes the shared head fields first, then the metrics.
 */
#include "QuarvelCore/DiagnosticReport.h"

#include <utility>

#include "QuarvelCore/JSONFields.h"
#include "QuarvelCore/ReportHead.h"

namespace quarvel {

DiagnosticReport::DiagnosticReport(std::string diagnosticID, DiagnosticStatus status,
                                   std::map<std::string, std::int64_t> metrics, std::string message)
    : diagnosticID(std::move(diagnosticID)),
      status(status),
      metrics(std::move(metrics)),
      message(std::move(message)) {}

nlohmann::ordered_json DiagnosticReport::toJSON() const {
  nlohmann::ordered_json json;
  json["schemaVersion"] = schemaVersion;
  json["diagnosticID"] = diagnosticID;
  json["status"] = std::string(toString(status));
  // Starting from an explicit object makes an empty map come out as {} and not null, which
  // fromJSON would refuse.
  nlohmann::ordered_json metricsJSON = nlohmann::ordered_json::object();
  for (const auto& [name, value] : metrics) metricsJSON[name] = value;
  json["metrics"] = std::move(metricsJSON);
  json["message"] = message;
  return json;
}

std::expected<DiagnosticReport, std::string> DiagnosticReport::fromJSON(const nlohmann::json& json) {
  auto head = readReportHead(json);
  if (!head) return std::unexpected(head.error());
  // The presence test must come first, since operator[] on a const JSON object requires the key to
  // exist.
  if (!json.contains("metrics") || !json["metrics"].is_object())
    return std::unexpected("metrics is missing or not an object");

  std::map<std::string, std::int64_t> metrics;
  const auto& metricsJSON = json["metrics"];
  for (auto entry = metricsJSON.begin(); entry != metricsJSON.end(); ++entry) {
    auto value = json_fields::int64(metricsJSON, entry.key().c_str());
    // One bad metric rejects the whole report; no partial map is returned.
    if (!value) return std::unexpected("metric " + value.error());
    metrics[entry.key()] = *value;
  }
  DiagnosticReport report(std::move(head->diagnosticID), head->status, std::move(metrics),
                          std::move(head->message));
  // The constructor takes no version, so without this line the report would carry the default of
  // 1.
  report.schemaVersion = head->schemaVersion;
  return report;
}

}  // namespace quarvel
