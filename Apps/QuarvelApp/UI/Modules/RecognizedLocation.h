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
  // An application that is one file (an AppImage), measured as that file;
  // every other row is a folder.
  bool singleFile = false;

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

  // Linux's applications that have a file or folder of their own to measure,
  // in this order: the AppImages of home/Applications (regular files), the
  // user's Flatpak apps (folders in dataHome/flatpak/app) and the Homebrew
  // kegs (version folders in the Cellar, below `systemRoot`, "" for "/");
  // each folder's in name order, no link taken, at most 200 in all. A folder
  // that cannot be listed adds nothing.
  static std::vector<RecognizedLocation> linuxApplications(const PlatformLocations& locations,
                                                           const std::string& systemRoot = "");
};

}  // namespace quarvel
