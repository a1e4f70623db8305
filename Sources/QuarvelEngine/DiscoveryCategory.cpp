/*
 * Converts categories to and from their texts, with the switch in toString as the one table for
 * both directions.
 */
#include "QuarvelEngine/DiscoveryCategory.h"

#include <string>

namespace quarvel {

std::string_view toString(DiscoveryCategory category) {
  switch (category) {
    case DiscoveryCategory::downloads: return "downloads";
    case DiscoveryCategory::temporary: return "temporary";
    case DiscoveryCategory::home: return "home";
  }
  // Reached only by a value outside the enumerators, which gives an empty text.
  return {};
}

std::optional<DiscoveryCategory> discoveryCategoryFromString(std::string_view text) {
  for (DiscoveryCategory category : allDiscoveryCategories) {
    if (toString(category) == text) return category;
  }
  return std::nullopt;
}

void to_json(nlohmann::ordered_json& json, DiscoveryCategory category) {
  json = std::string(toString(category));
}

void from_json(const nlohmann::ordered_json& json, DiscoveryCategory& category) {
  auto parsed = discoveryCategoryFromString(json.get<std::string>());
  // Thrown before the assignment, so the caller's category keeps its value when the text is
  // unknown.
  if (!parsed)
    throw nlohmann::ordered_json::other_error::create(501, "unknown discovery category", &json);
  category = *parsed;
}

}  // namespace quarvel
