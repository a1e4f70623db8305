#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "QuarvelEngine/LocationContext.h"

namespace quarvel {

// The user's own folders that a guided files reading offers. The raw value is
// also the location's identifier.
enum class AssistedFolderLocation { home, downloads, temporary };

inline constexpr std::array<AssistedFolderLocation, 3> allAssistedFolderLocations = {
    AssistedFolderLocation::home, AssistedFolderLocation::downloads,
    AssistedFolderLocation::temporary};

std::string_view toString(AssistedFolderLocation location);
std::optional<AssistedFolderLocation> assistedFolderLocationFromString(std::string_view text);

// The folder of a guided location, or no value. Home and downloads come from
// the trusted discovery and must pass the path gate and a link-free walk from
// "/"; the temporary location is the user's private temporary folder as it is.
std::optional<std::string> resolve(AssistedFolderLocation location, const LocationContext& context);

}  // namespace quarvel
