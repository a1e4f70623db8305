#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelBackup/BackupError.h"
#include "QuarvelCacheCleanup/DockerImage.h"
#include "QuarvelCacheCleanup/DockerInventory.h"
#include "QuarvelCacheCleanup/DockerInventoryError.h"

namespace quarvel {

// Runs the Docker tool with the arguments after its connection arguments and
// returns its standard output. Supplied by the caller, who adds the socket,
// the presence check and the bounds.
using DockerRun = std::function<std::expected<std::string, BackupError>(
    const std::vector<std::string>& arguments, std::optional<int> input, std::optional<int> output,
    std::chrono::duration<double> timeout)>;

// A read-only inventory of the local images and of the images that
// containers, running or stopped, use. Never changes anything in Docker.
struct DockerImages {
  static constexpr std::size_t limit = 262144;
  static constexpr std::size_t mostImages = 250;
  static constexpr std::size_t mostContainers = 250;
  static constexpr std::size_t mostTags = 100;
  static constexpr std::chrono::seconds commandWish{20};

  // Lists images and containers, reads which images the containers use, and
  // inspects every image in ascending order of identifier. Any failure ends
  // the whole inventory: there are no partial ones.
  static std::expected<DockerInventory, DockerInventoryError> inventory(const DockerRun& run);

  // `invalid` without running anything when the identifier breaks the rule.
  static std::expected<DockerImage, DockerInventoryError> inspect(const std::string& identifier,
                                                                  const DockerRun& run);

  // The non-empty lines of a listing, split at every Unicode line break.
  // `unsupported` above `limit` bytes or when not UTF-8.
  static std::expected<std::vector<std::string>, BackupError> lines(std::string_view output);

  // One leading "sha256:" at most, then exactly 64 digits 0-9 or a-f.
  static bool followsIdentifierRule(std::string_view identifier);
};

}  // namespace quarvel
