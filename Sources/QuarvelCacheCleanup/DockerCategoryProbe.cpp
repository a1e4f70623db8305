/*
 * Supplies the inventory part of a Docker reading, live or as a fixed example. The live path fixes
 * one deadline and one socket, wraps them in a run operation and hands that to `DockerImages`,
 * which calls it for its commands. Time, socket and tool are tested again on each call, so a
 * reading can fail between two commands. The example starts no process.
 */
#include "QuarvelCacheCleanup/DockerCategoryProbe.h"

#include <algorithm>

#include "QuarvelCacheCleanup/BoundedCommand.h"

namespace quarvel {
namespace {

// The run operation of one reading, bound to the socket chosen at its start.
DockerRun commandRun(const DockerLocations& locations, const PrivateFolderPlaces& places,
                     std::chrono::steady_clock::time_point deadline, const MonotonicClock& clock) {
  // A failed choice is not reported here: it surfaces as `destination` when a command is run with
  // time left.
  const auto socket = locations.checkedSocket();
  return [locations, places, deadline, clock, socket](
             const std::vector<std::string>& arguments, std::optional<int> input,
             std::optional<int> output,
             std::chrono::duration<double> wish) -> std::expected<std::string, BackupError> {
    // The budget is shared by the commands: of 30 s with 12 s gone, 18 s are left, and a command
    // wishing for 20 s gets 18.
    const std::chrono::duration<double> left = deadline - clock();
    if (left.count() <= 0) return std::unexpected(BackupError::cancelled);
    // Right before each spawn: the same socket in the same folder, and the
    // tool still the one checked (DockerSocket::stillChecked names the
    // window left).
    if (!socket || !socket->stillChecked() || !locations.toolIsExecutable()) {
      return std::unexpected(BackupError::destination);
    }
    // An explicit host takes precedence over DOCKER_HOST and the client's current context, so the
    // command goes to the socket just checked.
    std::vector<std::string> full = {"--host", "unix://" + socket->path};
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

DockerCategorySnapshot DockerCategoryProbe::demo(std::chrono::system_clock::time_point observedAt) {
  DockerCategorySnapshot snapshot;
  snapshot.observedAt = observedAt;
  snapshot.summary = std::vector<DockerDiskRow>{
      {"Images", "2", "1", "1.2GB", "400MB (33%)"},
      {"Containers", "1", "0", "12MB", "12MB (100%)"},
      {"Local Volumes", "1", "1", "2GB", "0B (0%)"},
      {"Build Cache", "3", "0", "80MB", "80MB (100%)"},
  };
  // A SHA-256 digest has 64 hexadecimal digits, so these made-up IDs have the form of real ones.
  const std::string used = "sha256:" + std::string(64, 'a');
  const std::string free = "sha256:" + std::string(64, 'b');
  DockerInventory inventory;
  // The sizes agree with the "Images" row above: 800 MB and 400 MB make 1.2 GB, and the free
  // image's 400 MB is its reclaimable third.
  inventory.images = {{used, {"demo/en-uso:1"}, 800'000'000},
                      {free, {"demo/ejemplo:1"}, 400'000'000}};
  inventory.containerImageIDs = {used};
  inventory.containerCount = 1;
  snapshot.inventory = std::move(inventory);
  return snapshot;
}

}  // namespace quarvel
