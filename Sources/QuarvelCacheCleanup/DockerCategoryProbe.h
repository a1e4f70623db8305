#pragma once

#include <chrono>
#include <expected>

#include "QuarvelCacheCleanup/DockerCategorySnapshot.h"
#include "QuarvelCacheCleanup/DockerImages.h"
#include "QuarvelCacheCleanup/DockerInventory.h"
#include "QuarvelCacheCleanup/DockerInventoryError.h"
#include "QuarvelCacheCleanup/DockerLocations.h"
#include "QuarvelSystem/MonotonicClock.h"
#include "QuarvelSystem/PrivateFolder.h"

namespace quarvel {

// The real inventory reading of the Docker category, and its example.
struct DockerCategoryProbe {
  static constexpr std::chrono::seconds budget{30};

  // The image inventory under one overall budget. The socket is chosen once;
  // before every command the budget must have time left (else `cancelled`)
  // and the tool and the socket must still be there (else `destination`), so
  // Docker stopping mid-way ends the reading. Each command runs through
  // BoundedCommand for the smaller of its wish and the time left.
  static std::expected<DockerInventory, DockerInventoryError> readInventory(
      const DockerLocations& locations, const PrivateFolderPlaces& places,
      std::chrono::nanoseconds overall = budget,
      const MonotonicClock& clock = systemMonotonicClock());

  // The built-in example, read at `observedAt`: four summary rows and two
  // images, the larger used by the one container and the smaller free.
  static DockerCategorySnapshot demo(std::chrono::system_clock::time_point observedAt);
};

}  // namespace quarvel
