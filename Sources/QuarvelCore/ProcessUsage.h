#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quarvel {

// One ranked process of the process reading. CPU percentages are per core:
// 100 is one core fully busy, so a process may exceed 100.
struct ProcessUsage {
  std::int32_t pid = 0;
  std::int64_t residentBytes = 0;
  std::optional<double> cpuPercent;        // absent when no comparable intervals exist
  std::vector<double> intervalCPUPercent;  // oldest first; empty when cpuPercent is absent
  bool sustainedHighCPU = false;
  std::optional<std::string> shortName;  // never encoded: a decoded usage has no name

  bool operator==(const ProcessUsage&) const = default;

  // Keys in field order; "cpuPercent" only when present.
  nlohmann::ordered_json toJSON() const;
  static std::expected<ProcessUsage, std::string> fromJSON(const nlohmann::json& json);
};

}  // namespace quarvel
