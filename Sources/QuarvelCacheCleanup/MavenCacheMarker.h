#pragma once

#include <string>

#include "QuarvelTrash/TrashTreeStamp.h"

namespace quarvel {

// A failed-download marker of the local Maven repository as a scan found it.
struct MavenCacheMarker {
  std::string url;       // the marker's path
  TrashTreeStamp stamp;  // its status then, taken without following a link

  bool operator==(const MavenCacheMarker&) const = default;
};

}  // namespace quarvel
