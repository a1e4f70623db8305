#pragma once

#include <string>
#include <vector>

#include "QuarvelCacheCleanup/CacheCleanupPolicy.h"
#include "QuarvelCacheCleanup/CacheProvider.h"
#include "QuarvelCore/Uuid.h"
#include "QuarvelEngine/FileIdentity.h"
#include "QuarvelStorageAreas/StorageAreaRow.h"
#include "QuarvelTrash/TrashReviewItem.h"

namespace quarvel {

// One measured cache row turned into verified items: taken at one moment;
// the move checks everything again and refuses a stale plan.
struct CacheCleanupPlan {
  Uuid id;
  StorageAreaRow row;
  std::string root;  // the folder that holds the items
  FileIdentity rootIdentity;
  CacheProvider provider = CacheProvider::pip;
  std::vector<TrashReviewItem> items;
  CacheCleanupPolicy policy;
  // The most processes whose open files could not be read, over the default
  // in-use checks of the preparation.
  int protectedForeignReferences = 0;

  // Each item's path, in order.
  std::vector<std::string> originalPaths() const;
};

}  // namespace quarvel
