/*
 * Joins the plan's root and each item's name with a slash, keeping the items' order.
 */
#include "QuarvelCacheCleanup/CacheCleanupPlan.h"

namespace quarvel {

std::vector<std::string> CacheCleanupPlan::originalPaths() const {
  std::vector<std::string> paths;
  paths.reserve(items.size());
  for (const auto& item : items) paths.push_back(root + "/" + item.name);
  return paths;
}

}  // namespace quarvel
