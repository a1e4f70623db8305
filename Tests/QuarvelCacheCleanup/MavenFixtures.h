#pragma once

// A home of the test's own with a local Maven repository, and the plans of
// its markers as the Java category prepares them.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CacheCleanupFixtures.h"
#include "QuarvelCacheCleanup/MavenCacheMarkers.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelTrash/TrashMoveFixtures.h"

namespace quarvel::testing {

struct MavenHome {
  TemporaryFolder folder;
  CacheCleanupPolicy policy = CacheCleanupPolicy::forLocations(
      PlatformLocations::forLinux(folder.path().string(), {}, ::geteuid()));

  MavenHome() { folder.folder(".m2/repository", 0700); }

  std::string home() const { return folder.path().string(); }
  std::string repository() const { return home() + "/.m2/repository"; }
  std::string trash() const { return home() + "/.local/share/Trash"; }
  // The move journal, in the home's data folder as the app keeps it.
  std::string moves() const { return home() + "/.local/share/Quarvel/Moves"; }
  std::string relative(const std::string& path) const { return path.substr(home().size() + 1); }
  // A path below the repository.
  std::string at(const std::string& relative) const { return repository() + "/" + relative; }

  // A file below the repository, its folders made private as Maven makes them.
  std::string file(const std::string& relative, std::string_view content = "x") const {
    const std::string path = at(relative);
    for (std::size_t slash = relative.find('/'); slash != std::string::npos;
         slash = relative.find('/', slash + 1)) {
      folder.folder(".m2/repository/" + relative.substr(0, slash), 0700);
    }
    folder.file(".m2/repository/" + relative, content, 0600);
    // Markers are old when anyone looks at them: any later write shows in
    // the modification time, however coarse the clock.
    const struct timespec old[2] = {{1577836800, 0}, {1577836800, 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), old, AT_SYMLINK_NOFOLLOW) != 0) {
      throw std::runtime_error("utimensat failed");
    }
    return path;
  }

  MavenMarkerInventory scan(int markers = 2000, int entries = 100000, double seconds = 5.0,
                            const CacheCleanupEnvironment& environment = {}) const {
    return MavenCacheMarkers::scan(home(), markers, entries, seconds, environment);
  }

  std::vector<MavenMarkerPlan> plans() const {
    auto prepared = MavenCacheMarkers::prepare(scan().markers, policy, idle);
    if (prepared.unverified != 0) throw std::runtime_error("a marker is unverified");
    return prepared.plans;
  }
};

inline std::vector<std::string> pathsOf(const std::vector<MavenCacheMarker>& markers) {
  std::vector<std::string> paths;
  for (const auto& marker : markers) paths.push_back(marker.url);
  std::ranges::sort(paths);
  return paths;
}

}  // namespace quarvel::testing

namespace quarvel::testing {

// Original path → contents of every file in a Trash folder.
inline std::map<std::string, std::string> trashedFiles(const std::string& trash) {
  std::map<std::string, std::string> found;
  for (const std::string& name : namesIn(trash + "/files")) {
    const auto original = infoPath(trash + "/info/" + name + ".trashinfo");
    found[original.value_or("?" + name)] = readWhole(trash + "/files/" + name);
  }
  return found;
}

}  // namespace quarvel::testing
