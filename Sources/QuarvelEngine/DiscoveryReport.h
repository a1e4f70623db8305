#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuarvelEngine/DiscoveryCategory.h"

namespace quarvel {

// Nothing the engine suggests may be removed without the user's review; the
// location records say so to every reader outside the process.
inline constexpr const char* requiresReviewClassification = "requires-review";

// One suggested location, resolved but not read.
struct DiscoveryLocation {
  static constexpr const char* suggestionReason =
      "Ubicación sugerida; no demuestra que sus archivos sean prescindibles. No se ha recorrido "
      "su contenido.";

  DiscoveryCategory category = DiscoveryCategory::downloads;
  std::optional<std::string> path;  // absent when the location does not resolve
  bool available = false;
  std::string classification = requiresReviewClassification;
  std::string reason = suggestionReason;

  bool operator==(const DiscoveryLocation&) const = default;

  // Keys in field order; an absent path leaves its key out.
  nlohmann::ordered_json toJSON() const;
};

struct DiscoveryReport {
  std::int64_t schemaVersion = 1;
  std::vector<DiscoveryLocation> locations;
  bool automaticDeletionAllowed = false;

  bool operator==(const DiscoveryReport&) const = default;

  nlohmann::ordered_json toJSON() const;
};

}  // namespace quarvel
