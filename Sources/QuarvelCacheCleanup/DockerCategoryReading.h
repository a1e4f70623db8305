#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "QuarvelCacheCleanup/DockerCategorySnapshot.h"
#include "QuarvelCacheCleanup/DockerDiskRow.h"
#include "QuarvelCacheCleanup/DockerInventory.h"
#include "QuarvelCacheCleanup/DockerLocations.h"
#include "QuarvelSystem/PrivateFolder.h"

namespace quarvel {

// What the Docker page reads, as replaceable operations so that its model
// runs against fakes. Each operation blocks; call them from a worker. A
// failed part is simply absent: the page never reports why.
struct DockerCategoryReading {
  std::function<std::optional<std::vector<DockerDiskRow>>()> summary;
  std::function<std::optional<DockerInventory>()> inventory;
  std::function<std::chrono::system_clock::time_point()> now;
  // What the parts tried, looked at after them; absent: nothing to tell.
  std::function<DockerTried()> tried;

  // This computer's Docker: the disk summary with its own limits, and the
  // inventory with its 30 s budget, both through `locations`.
  static DockerCategoryReading system(DockerLocations locations, PrivateFolderPlaces places);

  // The example touches nothing. Otherwise the summary is read first and the
  // inventory after it, so the inventory's budget starts only then.
  DockerCategorySnapshot read(bool demo) const;
  // The inventory again, for a review of a selection.
  std::optional<DockerInventory> freshInventory(bool demo) const;
};

}  // namespace quarvel
