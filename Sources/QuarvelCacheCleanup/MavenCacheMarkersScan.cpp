#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <limits>

#include "QuarvelCacheCleanup/MavenCacheMarkers.h"
#include "QuarvelSystem/DirectoryStream.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/LocalVolume.h"
#include "QuarvelTrash/TrashTreeStamp.h"

// The bounded walk of the local Maven repository. It changes nothing on
// disk: the staging folders it meets are only noted for the recovery list.

namespace quarvel {
namespace {

class MarkerWalk {
 public:
  MarkerWalk(MavenMarkerInventory& inventory, const struct statx& repository, int markerLimit,
             int entryLimit, std::chrono::steady_clock::time_point deadline,
             const MonotonicClock& clock)
      : inventory_(inventory),
        repository_(repository),
        markerLimit_(markerLimit),
        entryLimit_(entryLimit),
        deadline_(deadline),
        clock_(clock) {}

  void walk(FileDescriptor folder, const std::string& path, int depth) {
    if (depth > MavenCacheMarkers::deepestLevel) {
      ++inventory_.omissions;
      return;
    }
    auto stream = DirectoryStream::open(std::move(folder));
    if (!stream) {
      ++inventory_.omissions;
      return;
    }
    if (inventory_.visited >= entryLimit_) {
      inventory_.limited = true;
      return;
    }
    while (true) {
      // A marker, entry or time limit met here is met by every enclosing
      // folder at its next step too, so it ends the whole walk.
      if (static_cast<int>(inventory_.markers.size()) >= markerLimit_ || clock_() >= deadline_) {
        inventory_.limited = true;
        return;
      }
      auto entry = stream->next();
      if (!entry) {
        ++inventory_.omissions;
        return;
      }
      if (!*entry) return;
      ++inventory_.visited;
      const std::string name((*entry)->name);
      // A killed move leaves its marker in a staging folder beside the
      // marker's old folder: hidden, and looked at only for that.
      if (name.starts_with('.')) {
        inventory_.stranded.consider(stream->descriptor(), path, name);
      } else if (!examine(stream->descriptor(), path, name, depth)) {
        return;
      }
      if (inventory_.visited >= entryLimit_) {
        inventory_.limited = true;
        return;
      }
    }
  }

 private:
  // One entry of a folder; false when the folder's walk ends here.
  bool examine(int folder, const std::string& path, const std::string& name, int depth) {
    // The repository is on a local volume, where what the kernel holds of an
    // entry is its whole status; a mount point's file system is never asked.
    auto status = statxHeldAt(folder, name);
    if (!status || crossesMount(repository_, *status)) {
      ++inventory_.omissions;
      return true;
    }
    const std::string child = path + "/" + name;
    if (S_ISDIR(status->stx_mode)) {
      auto opened = openAt(folder, name, O_RDONLY | O_DIRECTORY);
      if (!opened) {
        ++inventory_.omissions;
        return true;
      }
      // Something mounted there since the look-up is another volume.
      auto openedStatus = statxOf(opened->get());
      if (!openedStatus || crossesMount(repository_, *openedStatus)) {
        ++inventory_.omissions;
        return true;
      }
      walk(std::move(*opened), child, depth + 1);
      return true;
    }
    if (!S_ISREG(status->stx_mode)) {
      ++inventory_.omissions;
      return true;
    }
    const auto size = static_cast<std::int64_t>(status->stx_size);
    if (size >= 0) {
      if (inventory_.bytes > std::numeric_limits<std::int64_t>::max() - size) {
        // Only this folder stops: its total can no longer be told.
        inventory_.limited = true;
        return false;
      }
      inventory_.bytes += size;
    }
    if (MavenCacheMarkers::allowedName(name) && size <= MavenCacheMarkers::largestMarker &&
        status->stx_nlink == 1 && status->stx_uid == ::geteuid()) {
      inventory_.markers.push_back({child, TrashTreeStamp::of(*status)});
    }
    return true;
  }

  MavenMarkerInventory& inventory_;
  const struct statx& repository_;
  const int markerLimit_;
  const int entryLimit_;
  const std::chrono::steady_clock::time_point deadline_;
  const MonotonicClock& clock_;
};

}  // namespace

MavenMarkerInventory MavenCacheMarkers::scan(std::string_view home, int markerLimit, int entryLimit,
                                             double seconds,
                                             const CacheCleanupEnvironment& environment) {
  MavenMarkerInventory inventory;
  const std::string root = repository(home);
  auto folder = openNoLinks(root, O_RDONLY | O_DIRECTORY);
  if (!folder) {
    if (folder.error() == ENOENT) {
      inventory.missing = true;
    } else {
      inventory.omissions = 1;
    }
    return inventory;
  }
  auto status = statxOf(folder->get());
  const auto local = environment.localVolume ? environment.localVolume(folder->get())
                                             : isLocalVolume(folder->get());
  if (!status || status->stx_uid != ::geteuid() || !local || !*local) {
    inventory.omissions = 1;
    return inventory;
  }

  markerLimit = std::clamp(markerLimit, 1, mostMarkers);
  entryLimit = std::clamp(entryLimit, 1, mostEntries);
  seconds =
      std::isnan(seconds) ? shortestSeconds : std::clamp(seconds, shortestSeconds, longestSeconds);
  const auto deadline =
      environment.clock() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                std::chrono::duration<double>(seconds));
  MarkerWalk(inventory, *status, markerLimit, entryLimit, deadline, environment.clock)
      .walk(std::move(*folder), root, 0);
  if (inventory.stranded.blocks()) inventory.markers.clear();
  return inventory;
}

}  // namespace quarvel
