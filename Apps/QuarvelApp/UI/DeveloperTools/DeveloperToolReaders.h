#pragma once

#include <chrono>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QuarvelCacheCleanup/MavenMarkerInventory.h"
#include "QuarvelCacheCleanup/PythonInventoryReport.h"
#include "QuarvelCacheCleanup/PythonLocation.h"
#include "QuarvelStorageAreas/StorageAreaOptions.h"
#include "UI/StorageAreas/StorageAreaModel.h"

namespace quarvel {

// What the Python and Java category models read through. Empty members take
// the production ones; tests replace them to read fixtures or to watch what
// is asked. The readings run on a worker thread.
struct DeveloperToolReaders {
  // The bounded installations inventory.
  std::function<PythonInventoryReport(const std::vector<PythonLocation>&, int maximumEntries,
                                      double seconds)>
      inventory;
  // The storage-area read of the category's caches.
  StorageAreaModel::Scanner caches;
  // The Maven failed-download markers below a home (Java only).
  std::function<MavenMarkerInventory(const std::string& home, int markerLimit, int entryLimit,
                                     double seconds)>
      maven;
  // This computer: the user's home and temporary folder, default budgets.
  std::function<StorageAreaOptions()> userOptions;
  // The storage test sandbox of a local test build; none without one.
  std::function<std::optional<StorageAreaOptions>()> demoOptions;

  // The same readers with every empty member set to the production one.
  DeveloperToolReaders completed() const;

  // The inventory's budget for the models' reads.
  static constexpr int inventoryEntries = 1'500;
  static constexpr double inventorySeconds = 3.0;
  // Beyond every budget of a category's reading (inventory, caches, Maven)
  // with room to spare. A reading still running then has a worker stuck in
  // the kernel (a folder on a file system that stopped answering): it is
  // left behind, the category shows its reports as limited and empty, and
  // the worker's late result is dropped.
  static constexpr std::chrono::seconds stuckReadDeadline{30};
};

}  // namespace quarvel
