#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuarvelCore/FileCandidatesReport.h"
#include "QuarvelEngine/DiscoveryCategory.h"
#include "QuarvelEngine/DiscoveryReport.h"

namespace quarvel {

// The quick reading of one suggested location.
struct CategoryScan {
  DiscoveryCategory category = DiscoveryCategory::downloads;
  std::optional<std::string> path;             // absent when the location does not resolve
  std::optional<FileCandidatesReport> report;  // absent when nothing was read
  std::string classification = requiresReviewClassification;

  bool operator==(const CategoryScan&) const = default;

  // Keys in field order; an absent path or report leaves its key out.
  nlohmann::ordered_json toJSON() const;
};

struct CategoryScanReport {
  std::int64_t schemaVersion = 1;
  std::vector<CategoryScan> categories;
  bool automaticDeletionAllowed = false;

  bool operator==(const CategoryScanReport&) const = default;

  nlohmann::ordered_json toJSON() const;
};

}  // namespace quarvel
