#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "QuarvelSystem/PlatformLocations.h"

namespace quarvel {

// A folder the assisted metadata page lists by itself: a well-known cache or
// an installed app bundle. `path` is empty where this platform has no such
// location; measuring it then fails like a missing folder.
struct RecognizedLocation {
  std::string id;     // stable identity of the row
  std::string title;  // shown as is
  std::string path;

  bool operator==(const RecognizedLocation&) const = default;

  static constexpr std::size_t mostApplications = 200;

  // Homebrew, Google Chrome and Xcode DerivedData, in that order. The file
  // system is not consulted.
  static std::vector<RecognizedLocation> caches(const PlatformLocations& locations);

  // The system's and the user's folders of app bundles, in that order.
  static std::vector<RecognizedLocation> applications(const PlatformLocations& locations);

  // The app bundles directly inside the given folders, folder by folder, each
  // folder's in name order: visible entries whose extension is "app" in any
  // case and that are real folders, not links. At most 200; a folder that
  // cannot be listed adds nothing.
  static std::vector<RecognizedLocation> installedApplications(
      const std::vector<RecognizedLocation>& folders);
};

}  // namespace quarvel
