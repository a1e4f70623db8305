#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quarvel {

// One file worth the user's review, never a verdict that it is unnecessary.
struct FileCandidate {
  static constexpr const char* largeReason = "large";
  static constexpr const char* oldModificationReason = "oldModification";

  std::string relativePath;  // relative to the scanned root, "/"-separated
  std::int64_t logicalBytes = 0;
  std::int64_t ageDays = 0;          // whole days since the last modification, never negative
  std::vector<std::string> reasons;  // "large", "oldModification", or both in that order

  bool operator==(const FileCandidate&) const = default;

  // Keys in field order: relativePath, logicalBytes, ageDays, reasons.
  nlohmann::ordered_json toJSON() const;

  // All four keys are required.
  static std::expected<FileCandidate, std::string> fromJSON(const nlohmann::json& json);
};

}  // namespace quarvel
