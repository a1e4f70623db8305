#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "QuarvelCacheCleanup/DockerDiskRow.h"
#include "QuarvelCacheCleanup/DockerInventory.h"

namespace quarvel {

// What a reading of this computer tried: the program paths looked at, and
// the socket chosen or, when none passed its check, every one looked for.
struct DockerTried {
  std::vector<std::string> programs;
  std::vector<std::string> sockets;

  bool operator==(const DockerTried&) const = default;
};

// One reading of the Docker page. A part that could not be read is absent,
// which is not the same as empty: missing data is never shown as zero.
struct DockerCategorySnapshot {
  std::chrono::system_clock::time_point observedAt;  // when the reading began
  std::optional<std::vector<DockerDiskRow>> summary;
  std::optional<DockerInventory> inventory;
  DockerTried tried;  // empty for the example

  bool operator==(const DockerCategorySnapshot&) const = default;
};

}  // namespace quarvel
