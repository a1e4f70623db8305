#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "QuarvelCacheCleanup/DockerImage.h"

namespace quarvel {

struct DockerInventory {
  std::vector<DockerImage> images;          // in ascending order of identifier
  std::set<std::string> containerImageIDs;  // each container's image, as Docker reports it
  std::int64_t containerCount = 0;          // running and stopped

  bool operator==(const DockerInventory&) const = default;

  // An image is referenced when a container uses it.
  bool references(const DockerImage& image) const { return containerImageIDs.contains(image.id); }
};

}  // namespace quarvel
