#include "QuarvelCore/ProcessReport.h"

namespace quarvel {
namespace {

nlohmann::ordered_json encode(const std::vector<ProcessUsage>& usages) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& usage : usages) list.push_back(usage.toJSON());
  return list;
}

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
  json["schemaVersion"] = schemaVersion;
  json["diagnosticID"] = diagnosticID;
  json["status"] = std::string(toString(status));
  json["message"] = message;
  json["sampleCount"] = sampleCount;
  json["observedCount"] = observedCount;
  json["omittedReadCount"] = omittedReadCount;
  json["truncated"] = truncated;
  json["topCPU"] = encode(topCPU);
  json["topMemory"] = encode(topMemory);
  if (cancelled) json["cancelled"] = *cancelled;
  return json;
}

std::expected<ProcessReport, std::string> ProcessReport::fromJSON(const nlohmann::json& json) {
  if (!json.is_object()) return std::unexpected("report is not an object");
  for (const char* key :
       {"schemaVersion", "diagnosticID", "status", "message", "sampleCount", "observedCount",
        "omittedReadCount", "truncated", "topCPU", "topMemory"}) {
    if (!json.contains(key)) return std::unexpected(std::string("missing key ") + key);
  }
  for (const char* key : {"schemaVersion", "sampleCount", "observedCount", "omittedReadCount"}) {
    if (!json[key].is_number_integer())
      return std::unexpected(std::string(key) + " is not an integer");
  }
  if (!json["diagnosticID"].is_string()) return std::unexpected("diagnosticID is not a string");
  if (!json["message"].is_string()) return std::unexpected("message is not a string");
  if (!json["status"].is_string()) return std::unexpected("status is not a string");
  auto status = diagnosticStatusFromString(json["status"].get<std::string>());
  if (!status) return std::unexpected("unknown status");
  if (!json["truncated"].is_boolean()) return std::unexpected("truncated is not a Bool");
  auto topCPU = decode(json["topCPU"], "topCPU");
  if (!topCPU) return std::unexpected(topCPU.error());
  auto topMemory = decode(json["topMemory"], "topMemory");
  if (!topMemory) return std::unexpected(topMemory.error());

  ProcessReport report;
  report.schemaVersion = json["schemaVersion"].get<std::int64_t>();
  report.diagnosticID = json["diagnosticID"].get<std::string>();
  report.status = *status;
  report.message = json["message"].get<std::string>();
  report.sampleCount = json["sampleCount"].get<std::int64_t>();
  report.observedCount = json["observedCount"].get<std::int64_t>();
  report.omittedReadCount = json["omittedReadCount"].get<std::int64_t>();
  report.truncated = json["truncated"].get<bool>();
  report.topCPU = std::move(*topCPU);
  report.topMemory = std::move(*topMemory);
  if (json.contains("cancelled")) {
    if (!json["cancelled"].is_boolean()) return std::unexpected("cancelled is not a Bool");
    report.cancelled = json["cancelled"].get<bool>();
  }
  return report;
}

}  // namespace quarvel
