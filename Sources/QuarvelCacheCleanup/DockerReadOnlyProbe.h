#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelCacheCleanup/DockerDiskRow.h"
#include "QuarvelCacheCleanup/DockerLocations.h"
#include "QuarvelCacheCleanup/DockerProbeError.h"
#include "QuarvelSystem/PrivateFolder.h"

namespace quarvel {

// Asks Docker how much disk its images, containers, volumes and build cache
// take. Runs only the disk-usage report, against the named socket, with an
// empty private folder as the tool's home and configuration folder.
struct DockerReadOnlyProbe {
  static constexpr std::string_view folderPrefix = "Quarvel-Docker-";
  static constexpr std::size_t limit = 262144;

  struct Limits {
    std::chrono::nanoseconds timeout = std::chrono::seconds(20);
    std::chrono::nanoseconds grace = std::chrono::milliseconds(100);
  };

  // `noSuchFile` without starting anything when the tool is not an executable
  // file or no socket exists; otherwise the run's or the decoding's failure.
  static std::expected<std::vector<DockerDiskRow>, DockerProbeError> read(
      const DockerLocations& locations, const PrivateFolderPlaces& places, Limits limits);
  static std::expected<std::vector<DockerDiskRow>, DockerProbeError> read(
      const DockerLocations& locations, const PrivateFolderPlaces& places) {
    return read(locations, places, Limits{});
  }

  static std::vector<std::string> arguments(const std::string& socket);

  // One row per non-empty line (a carriage return stays in its line); the
  // first line that fails fails the whole output. `readTooLarge` above
  // `limit` bytes.
  static std::expected<std::vector<DockerDiskRow>, DockerProbeError> decode(
      std::string_view output);
};

}  // namespace quarvel
