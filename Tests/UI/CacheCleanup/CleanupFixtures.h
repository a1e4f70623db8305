/*
 * Builds clean-up plans, blocks, Maven markers and move results in memory, in the shape the
 * screens take them. Plans and blocks share the rows made by cacheRow, and cacheBatch joins them
 * into one review; cacheResult stands apart and describes how a move ended. Paths are plain text
 * here, from which names and ids are derived.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QuarvelCacheCleanup/CacheCleanupBatchPlan.h"
#include "QuarvelCacheCleanup/CacheCleanupBatchResult.h"
#include "QuarvelCacheCleanup/MavenMarkerPlan.h"
#include "QuarvelLocalization/Localizer.h"

// Plain clean-up records for the screens' tests: nothing on disk.
namespace quarvel::testing {

// The id is the path itself, so tests can select a line or find its check box by path. The name is
// what follows the last slash: "/h/.cache/pip/http" gives "http". With no slash, npos + 1 wraps to
// 0 and the whole path is the name.
inline StorageAreaRow cacheRow(const std::string& path, const std::string& owner = "pip") {
  StorageAreaRow row;
  row.id = path;
  row.path = path;
  row.name = path.substr(path.rfind('/') + 1);
  row.owner = owner;
  row.bytes = 0;
  row.state = StorageReadState::complete;
  return row;
}

// A plan of `path` whose items are named and sized as given.
inline CacheCleanupPlan cachePlan(const std::string& path, CacheProvider provider,
                                  std::vector<std::pair<std::string, std::int64_t>> items,
                                  const std::string& owner = "pip",
                                  int protectedForeignReferences = 0) {
  CacheCleanupPlan plan;
  plan.row = cacheRow(path, owner);
  plan.root = path;
  plan.provider = provider;
  plan.protectedForeignReferences = protectedForeignReferences;
  // Sizes go only into the items; the row's own byte count stays 0, so a total shown by a screen
  // has to come from the items.
  for (auto& [name, bytes] : items) {
    TrashReviewItem item;
    item.name = name;
    item.logicalBytes = bytes;
    item.fileCount = 1;
    item.isDirectory = true;
    plan.items.push_back(item);
  }
  return plan;
}

inline CacheCleanupBlock cacheBlock(const std::string& path, CacheCleanupError reason,
                                    const std::string& owner = "pip") {
  return {cacheRow(path, owner), reason};
}

// Each call makes a fresh id, so two batches with the same contents still differ.
inline CacheCleanupBatchPlan cacheBatch(std::vector<CacheCleanupPlan> plans,
                                        std::vector<CacheCleanupBlock> blocked = {}) {
  return {Uuid::unique(), std::move(plans), std::move(blocked), {}};
}

// `count` markers of `bytes` each under a Maven repository.
inline std::vector<MavenMarkerPlan> mavenMarkers(int count, std::int64_t bytes = 10) {
  std::vector<MavenMarkerPlan> markers;
  for (int index = 0; index < count; ++index) {
    MavenMarkerPlan marker;
    // The index keeps the parent folders, and so the marker paths, distinct although the file name
    // is the same for all of them.
    marker.parent = "/home/u/.m2/repository/org/lib" + std::to_string(index);
    marker.marker.url = marker.parent + "/lib.jar.lastUpdated";
    marker.item.name = "lib.jar.lastUpdated";
    marker.item.logicalBytes = bytes;
    marker.item.fileCount = 1;
    markers.push_back(marker);
  }
  return markers;
}

// One unit of a move: its items, each moved or not and failing as given.
struct ItemFate {
  // Left implicit so that a list such as {{"a"}, {"b"}} reads as two moved items.
  ItemFate(const char* name) : name(name) {}  // moved
  ItemFate(std::string name, bool moved, std::optional<CacheCleanupError> failure = std::nullopt,
           std::optional<std::string> recovery = std::nullopt)
      : name(std::move(name)),
        moved(moved),
        failure(std::move(failure)),
        recovery(std::move(recovery)) {}

  std::string name;
  bool moved = true;
  std::optional<CacheCleanupError> failure;
  std::optional<std::string> recovery;
};

// Paths and outcomes are added in step, so entry n of one belongs to entry n of the other. With
// attempted false, each item is reported as not moved and without a failure, whatever its ItemFate
// says; a recovery path would still be kept.
inline CacheCleanupBatchResult cacheResult(const std::string& root, std::vector<ItemFate> items,
                                           bool attempted = true) {
  CacheCleanupBatchResult result;
  result.id = root;
  result.name = root.substr(root.rfind('/') + 1);
  result.attempted = attempted;
  for (const ItemFate& item : items) {
    result.originalPaths.push_back(root + "/" + item.name);
    result.outcomes.push_back({item.name, attempted && item.moved, item.recovery,
                               attempted ? item.failure : std::nullopt});
  }
  return result;
}

// Language and region are fixed, so formatted sizes do not follow the locale of the machine.
inline Localizer englishSizes() {
  return Localizer(AppLanguage::english, {"en-US"}, "US");
}

}  // namespace quarvel::testing
