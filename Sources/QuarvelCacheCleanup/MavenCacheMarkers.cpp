/*
 * Turns markers found by a scan into plans for a move, trusting nothing the scan said without
 * looking again. Preparation runs the in-use check once for the whole list, then validates markers
 * one by one until a count or time limit. Validation goes from the path's text to the folders and
 * last to the file, so a path outside the repository is refused before the disk is touched. Each
 * marker ends up either as a plan or in the unverified count.
 */
#include "QuarvelCacheCleanup/MavenCacheMarkers.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "QuarvelEngine/LocationContext.h"
#include "QuarvelTrash/TrashDemoEngine.h"

namespace quarvel {
namespace {

constexpr std::string_view jarEnding = ".jar.lastUpdated";
constexpr std::string_view pomEnding = ".pom.lastUpdated";
constexpr auto preparationTime = std::chrono::seconds(5);

// No empty, "." or ".." piece after the leading "/": the path names its
// folders as they are, so a prefix test on it means what it says.
bool isPlainAbsolute(std::string_view path) {
  if (!path.starts_with('/') || path.find('\0') != std::string_view::npos) return false;
  std::size_t start = 1;
  // The bound is inclusive so that a trailing slash yields one last empty piece and is refused: in
  // "/a/" the second round starts at 3, the path's size. "/" alone fails the same way.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view piece = path.substr(start, end - start);
    if (piece.empty() || piece == "." || piece == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

std::string MavenCacheMarkers::repository(std::string_view home) {
  std::string path(home);
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  // "/home/a//" becomes "/home/a/.m2/repository", while a home of "/" already ends in the slash
  // and gives "/.m2/repository".
  if (path != "/") path += '/';
  return path.append(repositoryFolder);
}

bool MavenCacheMarkers::allowedName(std::string_view name) {
  // The leading dot test also refuses a bare ".jar.lastUpdated", which has an ending but no name
  // before it.
  return !name.starts_with('.') && name.find('/') == std::string_view::npos &&
         (name.ends_with(jarEnding) || name.ends_with(pomEnding));
}

std::expected<MavenMarkerPlan, CacheCleanupError> MavenCacheMarkers::validate(
    const MavenCacheMarker& marker, const CacheCleanupPolicy& policy) {
  const std::string root = repository(policy.home);
  const std::string_view url = marker.url;
  const std::size_t slash = url.rfind('/');
  if (!isPlainAbsolute(url) || slash == std::string_view::npos) {
    return std::unexpected(CacheCleanupError::protected_);
  }
  const std::string parent(url.substr(0, slash));
  const std::string name(url.substr(slash + 1));
  // In a subfolder of the repository, never directly in it.
  if (!parent.starts_with(root + "/")) return std::unexpected(CacheCleanupError::protected_);
  if (!allowedName(name)) return std::unexpected(CacheCleanupError::protected_);

  auto repositoryIdentity = policy.validate(root);
  if (!repositoryIdentity) return std::unexpected(repositoryIdentity.error());
  auto identity = policy.validate(parent);
  if (!identity) return std::unexpected(identity.error());

  const LocationContext context{policy.home, {}, ::geteuid()};
  auto item = TrashDemoEngine::snapshotFile(parent, name, TrashAdvancedOptions{}, context);
  // Whatever the snapshot refuses, the file is no longer the marker found.
  if (!item) return std::unexpected(CacheCleanupError::changed);
  // The snapshot keys the file itself by the empty path; its stamp must equal the one the scan
  // took.
  const auto entry = item->tree.find("");
  if (entry == item->tree.end() || entry->second != marker.stamp) {
    return std::unexpected(CacheCleanupError::changed);
  }
  if (item->logicalBytes > largestMarker) return std::unexpected(CacheCleanupError::changed);
  return MavenMarkerPlan{marker, parent, *identity, *repositoryIdentity, std::move(*item)};
}

MavenMarkerPreparation MavenCacheMarkers::prepare(const std::vector<MavenCacheMarker>& markers,
                                                  const CacheCleanupPolicy& policy,
                                                  const CacheActivityCheck& activity,
                                                  const CacheCleanupEnvironment& environment) {
  MavenMarkerPreparation preparation;
  if (markers.empty()) return preparation;

  std::vector<std::string> paths;
  paths.reserve(markers.size());
  for (const auto& marker : markers) paths.push_back(marker.url);
  const int count = static_cast<int>(markers.size());
  // A supplied activity check replaces the environment's inspection, and then no holders or
  // foreign references are reported. A demo policy without one skips the in-use check.
  if (activity) {
    if (!activity(CacheProvider::java, paths)) {
      preparation.unverified = count;
      return preparation;
    }
  } else if (!policy.isDemo) {
    const auto coverage = environment.inspect(CacheProvider::java, paths);
    if (!coverage) {
      preparation.unverified = count;
      preparation.holders = coverage.error().holders;
      return preparation;
    }
    preparation.protectedForeignReferences = coverage->protectedForeignReferences;
  }

  // The clock starts after the in-use check, so a slow inspection does not use up the time for
  // validation.
  const auto deadline = environment.clock() + preparationTime;
  const int verified = std::min(count, mostMarkers);
  // Markers over the cap are counted up front and failures added later, so plans and unverified
  // together equal the number given. With 2,500 markers, 500 start as unverified; if 30 of the
  // rest fail, the result is 1,970 plans and 530 unverified.
  preparation.unverified = count - verified;
  for (int index = 0; index < verified; ++index) {
    // Tested only between markers, so a validation under way finishes even past the deadline. The
    // loop then runs on just to count the remaining markers.
    if (environment.clock() >= deadline) {
      ++preparation.unverified;
      continue;
    }
    auto plan = validate(markers[static_cast<std::size_t>(index)], policy);
    if (plan) {
      preparation.plans.push_back(std::move(*plan));
    } else {
      ++preparation.unverified;
    }
  }
  return preparation;
}

}  // namespace quarvel
