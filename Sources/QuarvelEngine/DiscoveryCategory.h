#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quarvel {

// The locations the app may suggest to the user.
enum class DiscoveryCategory { downloads, temporary, home };

inline constexpr std::array<DiscoveryCategory, 3> allDiscoveryCategories = {
    DiscoveryCategory::downloads, DiscoveryCategory::temporary, DiscoveryCategory::home};

std::string_view toString(DiscoveryCategory category);
std::optional<DiscoveryCategory> discoveryCategoryFromString(std::string_view text);

// Written as the raw text; reading accepts only the three texts.
void to_json(nlohmann::ordered_json& json, DiscoveryCategory category);
void from_json(const nlohmann::ordered_json& json, DiscoveryCategory& category);

}  // namespace quarvel
