#include "QuarvelCore/FileCandidatesReport.h"

#include "QuarvelCore/JSONFields.h"

namespace quarvel {

nlohmann::ordered_json FileCandidatesReport::toJSON() const {
  nlohmann::ordered_json json;
  json["schemaVersion"] = schemaVersion;
  json["diagnosticID"] = diagnosticID;
  json["status"] = std::string(toString(status));
  json["message"] = message;
  json["visitedEntries"] = visitedEntries;
  json["omittedEntries"] = omittedEntries;
  json["truncated"] = truncated;
  json["matchingCount"] = matchingCount;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& candidate : candidates) list.push_back(candidate.toJSON());
  json["candidates"] = std::move(list);
  if (cancelled.value_or(false)) json["cancelled"] = true;
  return json;
}

std::expected<FileCandidatesReport, std::string> FileCandidatesReport::fromJSON(
    const nlohmann::json& json) {
  FileCandidatesReport report;
  auto schemaVersion = json_fields::int64(json, "schemaVersion");
  if (!schemaVersion) return std::unexpected(schemaVersion.error());
  report.schemaVersion = *schemaVersion;
  auto diagnosticID = json_fields::string(json, "diagnosticID");
  if (!diagnosticID) return std::unexpected(diagnosticID.error());
  report.diagnosticID = std::move(*diagnosticID);
  auto statusText = json_fields::string(json, "status");
  if (!statusText) return std::unexpected(statusText.error());
  auto status = diagnosticStatusFromString(*statusText);
  if (!status) return std::unexpected("unknown status");
  report.status = *status;
  auto message = json_fields::string(json, "message");
  if (!message) return std::unexpected(message.error());
  report.message = std::move(*message);

  for (auto [key, field] : {std::pair{"visitedEntries", &report.visitedEntries},
                            std::pair{"omittedEntries", &report.omittedEntries},
                            std::pair{"matchingCount", &report.matchingCount}}) {
    auto value = json_fields::int64(json, key);
    if (!value) return std::unexpected(value.error());
    *field = *value;
  }
  auto truncated = json_fields::boolean(json, "truncated");
  if (!truncated) return std::unexpected(truncated.error());
  report.truncated = *truncated;

  if (!json.contains("candidates") || !json["candidates"].is_array())
    return std::unexpected("candidates is not an array");
  for (const auto& element : json["candidates"]) {
    auto candidate = FileCandidate::fromJSON(element);
    if (!candidate) return std::unexpected("candidate: " + candidate.error());
    report.candidates.push_back(std::move(*candidate));
  }
  if (json.contains("cancelled")) {
    auto cancelled = json_fields::boolean(json, "cancelled");
    if (!cancelled) return std::unexpected(cancelled.error());
    report.cancelled = *cancelled;
  }
  return report;
}

}  // namespace quarvel
