#include "QuarvelCore/ProcessUsage.h"

#include <limits>

namespace quarvel {

nlohmann::ordered_json ProcessUsage::toJSON() const {
  nlohmann::ordered_json json;
  json["pid"] = pid;
  json["residentBytes"] = residentBytes;
  if (cpuPercent) json["cpuPercent"] = *cpuPercent;
  json["intervalCPUPercent"] = intervalCPUPercent;
  json["sustainedHighCPU"] = sustainedHighCPU;
  return json;
}

std::expected<ProcessUsage, std::string> ProcessUsage::fromJSON(const nlohmann::json& json) {
  if (!json.is_object()) return std::unexpected("usage is not an object");
  for (const char* key : {"pid", "residentBytes", "intervalCPUPercent", "sustainedHighCPU"}) {
    if (!json.contains(key)) return std::unexpected(std::string("missing key ") + key);
  }
  const auto& pid = json["pid"];
  if (!pid.is_number_integer() ||
      pid.get<std::int64_t>() < std::numeric_limits<std::int32_t>::min() ||
      pid.get<std::int64_t>() > std::numeric_limits<std::int32_t>::max()) {
    return std::unexpected("pid is not a 32-bit integer");
  }
  if (!json["residentBytes"].is_number_integer())
    return std::unexpected("residentBytes is not an integer");
  if (!json["sustainedHighCPU"].is_boolean())
    return std::unexpected("sustainedHighCPU is not a Bool");
  const auto& intervals = json["intervalCPUPercent"];
  if (!intervals.is_array()) return std::unexpected("intervalCPUPercent is not an array");

  ProcessUsage usage;
  usage.pid = static_cast<std::int32_t>(pid.get<std::int64_t>());
  usage.residentBytes = json["residentBytes"].get<std::int64_t>();
  if (json.contains("cpuPercent")) {
    if (!json["cpuPercent"].is_number()) return std::unexpected("cpuPercent is not a number");
    usage.cpuPercent = json["cpuPercent"].get<double>();
  }
  for (const auto& value : intervals) {
    if (!value.is_number()) return std::unexpected("intervalCPUPercent holds a non-number");
    usage.intervalCPUPercent.push_back(value.get<double>());
  }
  usage.sustainedHighCPU = json["sustainedHighCPU"].get<bool>();
  return usage;
}

}  // namespace quarvel
