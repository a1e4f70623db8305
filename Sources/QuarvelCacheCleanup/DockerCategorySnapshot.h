#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "QuarvelCacheCleanup/DockerDiskRow.h"
#include "QuarvelCacheCleanup/DockerInventory.h"

namespace quarvel {

// One reading of the Docker page. A part that could not be read is absent,
// which is not the same as empty: missing data is never shown as zero.
struct DockerCategorySnapshot {
  std::chrono::system_clock::time_point observedAt;  // when the reading began
  std::optional<std::vector<DockerDiskRow>> summary;
  std::optional<DockerInventory> inventory;

  bool operator==(const DockerCategorySnapshot&) const = default;
};

}  // namespace quarvel
