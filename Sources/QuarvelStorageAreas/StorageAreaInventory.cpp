/*
 * Turns one kind of storage area into a report. scan resolves the platform folders and creates one
 * StorageAreaRead, which carries the budgets, counters and rows; the branch for the kind then
 * opens locations and measures items through it. Each branch also names the locations it expects,
 * so that finish can add those that were not recorded as notRead. Problems are noted in the read
 * instead of being returned, so the helpers simply go on to the next item or stop.
 */
#include "QuarvelStorageAreas/StorageAreaInventory.h"

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "QuarvelStorageAreas/BrowserCacheProfiles.h"
#include "QuarvelStorageAreas/GradleCachePaths.h"
#include "QuarvelStorageAreas/StorageAreaRead.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"

namespace quarvel {

namespace {

const std::vector<std::string> pipDownloadCaches = {"http", "http-v2", "wheels"};

// One row per existing child of a fixed list; an absent child costs nothing.
void fixedChildren(StorageAreaRead& read, const std::string& path, const std::string& label,
                   const std::vector<std::string>& children, const std::string& owner) {
  // root itself records a missing or unavailable folder, so the helper can leave without reporting
  // anything.
  auto folder = read.root(path, label);
  if (!folder) return;
  for (const auto& child : children) {
    if (read.stopped()) break;
    auto status = statxHeldAt(folder->get(), child);
    if (!status) {
      // Any other error means the child may exist unmeasured, so it counts as an omission.
      if (status.error() != ENOENT) read.addOmission();
      continue;
    }
    read.measure(folder->get(), child, path + "/" + child, owner, false);
  }
}

void wholeFolder(StorageAreaRead& read, const std::string& path, const std::string& label,
                 const std::string& owner) {
  auto folder = read.root(path, label);
  // The name "." measures the open folder itself; the row then takes its name from the last part
  // of path.
  if (folder) read.measure(folder->get(), ".", path, owner, false);
}

// "build-cache-1", each version's generated jars, then "modules-2".
void gradleCandidates(StorageAreaRead& read, const std::string& path) {
  auto caches = read.root(path, "Gradle");
  if (!caches) return;
  std::vector<std::string> candidates = {"build-cache-1"};
  for (auto& name : read.names(caches->get())) {
    if (GradleCachePaths::version(name)) candidates.push_back(std::move(name));
  }
  // Placed last, so that a budget running out cuts this folder before the clean-up candidates.
  if (!read.options().cleanupCandidatesOnly) candidates.push_back("modules-2");
  for (const auto& candidate : candidates) {
    if (read.stopped() || read.rowsFull()) {
      read.setLimited();
      break;
    }
    const auto seen = statxHeldAt(caches->get(), candidate);
    if (!seen) continue;
    // measure makes its own owner and mount checks on these direct children. A version folder is
    // only a step on the way to its jars, so its mount checks have to be made here.
    if (!GradleCachePaths::version(candidate)) {
      read.measure(caches->get(), candidate, path + "/" + candidate, "Gradle", false);
      continue;
    }
    // A mount point is never opened (opening an automount point would mount
    // it) nor asked: on the local volumes read here, what the kernel holds
    // of an entry is its whole status.
    auto cachesStatus = statxOf(caches->get());
    if (!cachesStatus || crossesMount(*cachesStatus, *seen)) {
      read.addOmission();
      continue;
    }
    auto version = openDirectoryAt(caches->get(), candidate);
    if (!version) {
      read.addOmission();
      continue;
    }
    auto versionStatus = statxOf(version->get());
    // Checked again on the opened folder, since a mount may have appeared between the first status
    // and the open.
    if (!versionStatus || crossesMount(*cachesStatus, *versionStatus)) {
      read.addOmission();
      continue;
    }
    const std::string jars = "generated-gradle-jars";
    // For an absent name measure would add an unavailable row and an omission, so a version
    // without jars is passed over first.
    if (!statxHeldAt(version->get(), jars)) continue;
    read.measure(version->get(), jars, path + "/" + candidate + "/" + jars, "Gradle", false);
  }
}

// The folders each kind reads, from the platform table.
struct Roots {
  std::string caches;
  std::string trash;
  std::string pip;
  std::string gradleCaches;
  // The browsers' own cache folders, read by the browsers kind and so left
  // out of the caches folder's rows ("Google", "BraveSoftware" and
  // "com.apple.Safari" on a Mac).
  std::set<std::string, std::less<>> cachesExclusions;

  explicit Roots(const PlatformLocations& locations)
      : caches(locations.caches),
        trash(locations.trash),
        pip(locations.pipCache),
        gradleCaches(locations.gradle + "/caches") {
    // The final slash keeps a sibling such as "/home/u/.cache-old" from matching "/home/u/.cache".
    const std::string prefix = caches + "/";
    for (const auto* folders : {&locations.chrome, &locations.brave, &locations.safari}) {
      if (folders->empty() || !folders->front().starts_with(prefix)) continue;
      // listChildren compares the names of direct children, so only the first piece below caches
      // is kept: "/home/u/.cache/google-chrome/Default" excludes "google-chrome".
      auto pieces = pathPieces(std::string_view(folders->front()).substr(prefix.size()));
      if (!pieces.empty()) cachesExclusions.emplace(pieces.front());
    }
  }
};

// The path text of a folder as the read records it: no trailing slash.
std::string folderPath(const std::filesystem::path& path) {
  // Paths are extended with "/" and compared as text later on, so a slash left at the end would
  // double up and break the matches. The root "/" alone keeps its slash.
  std::string text = path.string();
  while (text.size() > 1 && text.ends_with('/')) text.pop_back();
  return text;
}

}  // namespace

StorageAreaReport StorageAreaInventory::scan(StorageAreaKind kind,
                                             const StorageAreaOptions& options,
                                             const DiagnosticCancellation& cancellation) const {
  // The deadline is set on construction, so resolving the platform folders already uses up time
  // from the budget.
  StorageAreaRead read(options, cancellation, environment_);
  const auto locations = environment_.locations(folderPath(options.home));
  const Roots roots(locations);
  std::vector<StorageAreaLocation> expected;
  switch (kind) {
    case StorageAreaKind::temporary:
      if (options.temporaryCleanupOnly) {
        expected = {{roots.pip, "Python package caches"}};
        fixedChildren(read, roots.pip, "Python package caches", pipDownloadCaches, "Python");
      } else {
        const auto temporary = folderPath(options.temporaryRoot);
        expected = {{roots.caches, "User caches"}, {temporary, "User temporary files"}};
        // Both listings draw on the same budgets, so the temporary folder gets what the caches
        // folder leaves. If nothing is left, listChildren returns before recording the location,
        // and finish adds it as notRead.
        read.listChildren(roots.caches, "User caches", roots.cachesExclusions);
        read.listChildren(temporary, "User temporary files");
      }
      break;
    case StorageAreaKind::trash:
      expected = {{roots.trash, "User Trash"}};
      read.listChildren(roots.trash, "User Trash");
      break;
    case StorageAreaKind::python:
      expected = {{roots.pip, "pip cache"}};
      if (options.cleanupCandidatesOnly) {
        fixedChildren(read, roots.pip, "pip cache", pipDownloadCaches, "Python");
      } else {
        wholeFolder(read, roots.pip, "pip cache", "pip cache");
      }
      break;
    case StorageAreaKind::java:
      expected = {{roots.gradleCaches, "Gradle"}};
      gradleCandidates(read, roots.gradleCaches);
      break;
    case StorageAreaKind::browsers:
      expected = BrowserCacheProfiles::expectedLocations(locations, options.cleanupCandidatesOnly);
      BrowserCacheProfiles::read(read, locations);
      break;
  }
  // finish moves the rows and locations out of the read, so it has to be the last call on it.
  return read.finish(kind, expected);
}

}  // namespace quarvel
