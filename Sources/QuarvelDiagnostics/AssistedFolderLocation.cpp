/*
 * Turns a guided location into its text and back, and into a folder path. Parsing compares the
 * text with toString over the list of all locations, so a location left out of that list could be
 * written but not read back.
 */
#include "QuarvelDiagnostics/AssistedFolderLocation.h"

#include "QuarvelDiagnostics/FolderInspection.h"
#include "QuarvelDiagnostics/UserTemporaryFolder.h"
#include "QuarvelEngine/AnalysisPathPolicy.h"
#include "QuarvelEngine/LocationDiscovery.h"

namespace quarvel {

std::string_view toString(AssistedFolderLocation location) {
  switch (location) {
    case AssistedFolderLocation::home: return "home";
    case AssistedFolderLocation::downloads: return "downloads";
    case AssistedFolderLocation::temporary: return "temporary";
  }
  return "home";
}

std::optional<AssistedFolderLocation> assistedFolderLocationFromString(std::string_view text) {
  for (AssistedFolderLocation location : allAssistedFolderLocations) {
    if (toString(location) == text) return location;
  }
  return std::nullopt;
}

std::optional<std::string> resolve(AssistedFolderLocation location,
                                   const LocationContext& context) {
  // Returns before the path gate and the inspection below, so what UserTemporaryFolder gives is
  // the final answer for this location.
  if (location == AssistedFolderLocation::temporary) return UserTemporaryFolder::current(context);
  const auto category = location == AssistedFolderLocation::home ? DiscoveryCategory::home
                                                                 : DiscoveryCategory::downloads;
  auto folder = LocationDiscovery::resolve(category, context);
  if (!folder || !AnalysisPathPolicy::allows(*folder, context)) return std::nullopt;
  // Only success matters here: with no child named, validated hands back the root as given, so
  // folder itself is returned.
  if (!FolderInspection::validated(*folder, std::nullopt, context)) return std::nullopt;
  return folder;
}

}  // namespace quarvel
