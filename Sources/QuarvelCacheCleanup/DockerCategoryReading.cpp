/*
 * Assembles a snapshot from replaceable operations, or takes it whole from the built-in example.
 * `system` binds the operations to the real probes and copies the locations into them, so they can
 * outlive the call; a probe's error becomes an absent value there. `read` runs the parts one after
 * the other, and one failing does not stop the next. `now` must be set even for the example, which
 * it stamps, while `tried` may be left empty.
 */
#include "QuarvelCacheCleanup/DockerCategoryReading.h"

#include <utility>

#include "QuarvelCacheCleanup/DockerCategoryProbe.h"
#include "QuarvelCacheCleanup/DockerReadOnlyProbe.h"

namespace quarvel {

DockerCategoryReading DockerCategoryReading::system(DockerLocations locations,
                                                    PrivateFolderPlaces places) {
  DockerCategoryReading reading;
  reading.summary = [locations, places]() -> std::optional<std::vector<DockerDiskRow>> {
    auto rows = DockerReadOnlyProbe::read(locations, places);
    if (!rows) return std::nullopt;
    return std::move(*rows);
  };
  reading.inventory = [locations, places]() -> std::optional<DockerInventory> {
    auto inventory = DockerCategoryProbe::readInventory(locations, places);
    if (!inventory) return std::nullopt;
    return std::move(*inventory);
  };
  reading.now = [] { return std::chrono::system_clock::now(); };
  reading.tried = [locations] {
    // Without a list of the paths looked at, the tool's own path stands in as the only entry.
    return DockerTried{locations.toolsLooked.empty() ? std::vector<std::string>{locations.tool}
                                                     : locations.toolsLooked,
                       locations.socketsTried()};
  };
  return reading;
}

DockerCategorySnapshot DockerCategoryReading::read(bool demo) const {
  if (demo) return DockerCategoryProbe::demo(now());
  DockerCategorySnapshot snapshot;
  snapshot.observedAt = now();
  snapshot.summary = summary();
  snapshot.inventory = inventory();
  if (tried) snapshot.tried = tried();
  return snapshot;
}

std::optional<DockerInventory> DockerCategoryReading::freshInventory(bool demo) const {
  if (demo) return DockerCategoryProbe::demo(now()).inventory;
  return inventory();
}

}  // namespace quarvel
