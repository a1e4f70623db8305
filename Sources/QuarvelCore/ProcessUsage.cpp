/*
 * Converts one ranked process to JSON and back. Writing leaves out cpuPercent when there is no
 * value but always writes the interval list, even when empty. Reading checks the required fields
 * first and fills a usage only after they pass, returning a message at the first key that is
 * missing or has the wrong type.
 */
#include "QuarvelCore/ProcessUsage.h"

#include <limits>

#include "QuarvelCore/JSONFields.h"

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
  auto pid = json_fields::int64(json, "pid");
  if (!pid) return std::unexpected(pid.error());
  // Checked while still 64 bits wide, because the cast below would wrap: 2147483648 would turn
  // into a negative pid.
  if (*pid < std::numeric_limits<std::int32_t>::min() ||
      *pid > std::numeric_limits<std::int32_t>::max()) {
    return std::unexpected("pid is not a 32-bit integer");
  }
  auto residentBytes = json_fields::int64(json, "residentBytes");
  if (!residentBytes) return std::unexpected(residentBytes.error());
  auto sustained = json_fields::boolean(json, "sustainedHighCPU");
  if (!sustained) return std::unexpected(sustained.error());
  if (!json.contains("intervalCPUPercent"))
    return std::unexpected("missing key intervalCPUPercent");
  const auto& intervals = json["intervalCPUPercent"];
  if (!intervals.is_array()) return std::unexpected("intervalCPUPercent is not an array");

  ProcessUsage usage;
  usage.pid = static_cast<std::int32_t>(*pid);
  usage.residentBytes = *residentBytes;
  // An absent key leaves cpuPercent empty, which is different from a measured 0; a key that is
  // present must hold a number, so null is an error.
  if (json.contains("cpuPercent")) {
    if (!json["cpuPercent"].is_number()) return std::unexpected("cpuPercent is not a number");
    usage.cpuPercent = json["cpuPercent"].get<double>();
  }
  for (const auto& value : intervals) {
    if (!value.is_number()) return std::unexpected("intervalCPUPercent holds a non-number");
    usage.intervalCPUPercent.push_back(value.get<double>());
  }
  usage.sustainedHighCPU = *sustained;
  return usage;
}

}  // namespace quarvel
