/*
 * Converts a process report to JSON and back. Writing puts the shared head first, then the counts,
 * the two rankings and the optional cancelled flag, while each ranked process encodes itself.
 * Reading takes the same groups in the same order and stops at the first error, so a caller gets a
 * whole report or a message, not a half-filled one. Process names are not encoded, so a report
 * that held names does not compare equal after a round trip.
 */
#include "QuarvelCore/ProcessReport.h"

#include <utility>

#include "QuarvelCore/JSONFields.h"
#include "QuarvelCore/ReportHead.h"

namespace quarvel {
namespace {

nlohmann::ordered_json encode(const std::vector<ProcessUsage>& usages) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& usage : usages) list.push_back(usage.toJSON());
  return list;
}

// The key only serves the error text: a bad entry in topCPU reads "topCPU: pid is not a 32-bit
// integer". One bad entry fails the whole list.
std::expected<std::vector<ProcessUsage>, std::string> decode(const nlohmann::json& list,
                                                             const char* key) {
  if (!list.is_array()) return std::unexpected(std::string(key) + " is not an array");
  std::vector<ProcessUsage> usages;
  for (const auto& item : list) {
    auto usage = ProcessUsage::fromJSON(item);
    if (!usage) return std::unexpected(std::string(key) + ": " + usage.error());
    usages.push_back(std::move(*usage));
  }
  return usages;
}

}  // namespace

nlohmann::ordered_json ProcessReport::toJSON() const {
  nlohmann::ordered_json json;
  writeReportHead(json, {schemaVersion, diagnosticID, status, message});
  json["sampleCount"] = sampleCount;
  json["observedCount"] = observedCount;
  json["omittedReadCount"] = omittedReadCount;
  json["truncated"] = truncated;
  json["topCPU"] = encode(topCPU);
  json["topMemory"] = encode(topMemory);
  writeCancelled(json, cancelled);
  return json;
}

std::expected<ProcessReport, std::string> ProcessReport::fromJSON(const nlohmann::json& json) {
  ProcessReport report;
  auto head = readReportHead(json);
  if (!head) return std::unexpected(head.error());
  assignReportHead(report, std::move(*head));
  // Each key is paired with the address of its field, so the assignment below writes straight into
  // report.
  for (auto [key, field] : {std::pair{"sampleCount", &report.sampleCount},
                            std::pair{"observedCount", &report.observedCount},
                            std::pair{"omittedReadCount", &report.omittedReadCount}}) {
    auto value = json_fields::int64(json, key);
    if (!value) return std::unexpected(value.error());
    *field = *value;
  }
  auto truncated = json_fields::boolean(json, "truncated");
  if (!truncated) return std::unexpected(truncated.error());
  report.truncated = *truncated;
  for (auto [key, field] :
       {std::pair{"topCPU", &report.topCPU}, std::pair{"topMemory", &report.topMemory}}) {
    // Must come before json[key]: on a const object, operator[] with a missing key is undefined
    // behaviour, not an error.
    if (!json.contains(key)) return std::unexpected(std::string("missing key ") + key);
    auto usages = decode(json[key], key);
    if (!usages) return std::unexpected(usages.error());
    *field = std::move(*usages);
  }
  auto cancelled = readCancelled(json);
  if (!cancelled) return std::unexpected(cancelled.error());
  report.cancelled = *cancelled;
  return report;
}

}  // namespace quarvel
