#pragma once

#include <cstdint>
#include <vector>

#include "QuarvelCacheCleanup/MavenCacheMarker.h"
#include "QuarvelTrash/StrandedMoves.h"

namespace quarvel {

// What one bounded scan of the local Maven repository found.
struct MavenMarkerInventory {
  std::vector<MavenCacheMarker> markers;  // in walk order
  // The sizes of every regular file examined, markers and artifacts alike.
  std::int64_t bytes = 0;
  int visited = 0;       // entries counted, hidden ones included
  int omissions = 0;     // folders and entries that could not be examined
  bool limited = false;  // a marker, entry, time or byte-sum limit stopped it
  bool missing = false;  // there is no repository folder
  // Staging folders of interrupted moves found in the folders walked. One
  // that may hold a marker withholds every marker: nothing is moved beside it.
  StrandedMoves stranded;

  bool operator==(const MavenMarkerInventory&) const = default;
};

}  // namespace quarvel
