#pragma once

#include <string_view>
#include <vector>

#include "QuarvelStorageAreas/StorageAreaLocation.h"
#include "QuarvelStorageAreas/StorageAreaRead.h"
#include "QuarvelSystem/PlatformLocations.h"

namespace quarvel {

// The browsers kind of a storage-area read: Chrome's and Brave's caches read
// profile by profile in both of their base folders, then, unless only
// clean-up candidates are wanted, Safari's cache folders where the platform
// has them. Rows carry the running mark of their browser.
class BrowserCacheProfiles {
 public:
  // "Default", or "Profile " followed by one or more ASCII digits.
  static bool isProfileFolder(std::string_view name);

  // The locations the kind expects, in reading order, for the notRead pass.
  static std::vector<StorageAreaLocation> expectedLocations(const PlatformLocations& locations,
                                                            bool cleanupCandidatesOnly);

  // Adds the kind's locations and rows to the read.
  static void read(StorageAreaRead& read, const PlatformLocations& locations);
};

}  // namespace quarvel
