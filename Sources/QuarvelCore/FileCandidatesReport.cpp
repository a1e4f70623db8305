#include "QuarvelCore/FileCandidatesReport.h"

#include "QuarvelCore/JSONFields.h"
#include "QuarvelCore/ReportHead.h"

namespace quarvel {

nlohmann::ordered_json FileCandidatesReport::toJSON() const {
  nlohmann::ordered_json json;
  writeReportHead(json, {schemaVersion, diagnosticID, status, message});
  json["visitedEntries"] = visitedEntries;
  json["omittedEntries"] = omittedEntries;
  json["truncated"] = truncated;
  json["matchingCount"] = matchingCount;
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& candidate : candidates) list.push_back(candidate.toJSON());
  json["candidates"] = std::move(list);
  writeCancelled(json, cancelled);
  return json;
}

std::expected<FileCandidatesReport, std::string> FileCandidatesReport::fromJSON(
    const nlohmann::json& json) {
  FileCandidatesReport report;
  auto head = readReportHead(json);
  if (!head) return std::unexpected(head.error());
  report.schemaVersion = head->schemaVersion;
  report.diagnosticID = std::move(head->diagnosticID);
  report.status = head->status;
  report.message = std::move(head->message);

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
  auto cancelled = readCancelled(json);
  if (!cancelled) return std::unexpected(cancelled.error());
  report.cancelled = *cancelled;
  return report;
}

}  // namespace quarvel
