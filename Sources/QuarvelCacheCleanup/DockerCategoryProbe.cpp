#include "QuarvelCacheCleanup/DockerCategoryProbe.h"

#include <algorithm>

#include "QuarvelCacheCleanup/BoundedCommand.h"

namespace quarvel {
namespace {

// The run operation of one reading, bound to the socket chosen at its start.
DockerRun commandRun(const DockerLocations& locations, const PrivateFolderPlaces& places,
                     std::chrono::steady_clock::time_point deadline, const MonotonicClock& clock) {
  const auto socket = locations.existingSocket();
  return [locations, places, deadline, clock, socket](
             const std::vector<std::string>& arguments, std::optional<int> input,
             std::optional<int> output,
             std::chrono::duration<double> wish) -> std::expected<std::string, BackupError> {
    const std::chrono::duration<double> left = deadline - clock();
    if (left.count() <= 0) return std::unexpected(BackupError::cancelled);
    if (!locations.toolIsExecutable() || !socket || !existsAt(*socket)) {
      return std::unexpected(BackupError::destination);
    }
    std::vector<std::string> full = {"--host", "unix://" + *socket};
    full.insert(full.end(), arguments.begin(), arguments.end());
    return BoundedCommand::run(locations.tool, full, input, output, {}, std::min(left, wish),
                               static_cast<std::int64_t>(DockerImages::limit), places);
  };
}

}  // namespace

std::expected<DockerInventory, DockerInventoryError> DockerCategoryProbe::readInventory(
    const DockerLocations& locations, const PrivateFolderPlaces& places,
    std::chrono::nanoseconds overall, const MonotonicClock& clock) {
  const auto deadline = clock() + overall;
  return DockerImages::inventory(commandRun(locations, places, deadline, clock));
}

}  // namespace quarvel
