#include "QuarvelCore/DiagnosticReport.h"

#include <utility>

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
  nlohmann::ordered_json metricsJSON = nlohmann::ordered_json::object();
  for (const auto& [name, value] : metrics) metricsJSON[name] = value;
  json["metrics"] = std::move(metricsJSON);
  json["message"] = message;
  return json;
}

std::expected<DiagnosticReport, std::string> DiagnosticReport::fromJSON(const nlohmann::json& json) {
  if (!json.is_object()) return std::unexpected("report is not an object");
  for (const char* key : {"schemaVersion", "diagnosticID", "status", "metrics", "message"}) {
    if (!json.contains(key)) return std::unexpected(std::string("missing key ") + key);
  }
  const auto& schema = json["schemaVersion"];
  if (!schema.is_number_integer()) return std::unexpected("schemaVersion is not an integer");
  if (!json["diagnosticID"].is_string()) return std::unexpected("diagnosticID is not a string");
  if (!json["status"].is_string()) return std::unexpected("status is not a string");
  auto status = diagnosticStatusFromString(json["status"].get<std::string>());
  if (!status) return std::unexpected("unknown status");
  if (!json["metrics"].is_object()) return std::unexpected("metrics is not an object");
  if (!json["message"].is_string()) return std::unexpected("message is not a string");

  std::map<std::string, std::int64_t> metrics;
  for (const auto& [name, value] : json["metrics"].items()) {
    if (!value.is_number_integer()) return std::unexpected("metric " + name + " is not an integer");
    metrics[name] = value.get<std::int64_t>();
  }
  DiagnosticReport report(json["diagnosticID"].get<std::string>(), *status, std::move(metrics),
                          json["message"].get<std::string>());
  report.schemaVersion = schema.get<std::int64_t>();
  return report;
}

}  // namespace quarvel
