/*
 * Sorts the paths of a new read by whether they were moved before. With moved {a, b} and current
 * {b, c}, b counts as returned and c as different; a counts nowhere.
 */
#include "QuarvelCacheCleanup/CleanupRefreshSummary.h"

namespace quarvel {

std::optional<CleanupRefreshSummary> CleanupRefreshSummary::compare(
    const std::set<std::string>& moved, const std::set<std::string>& current) {
  if (moved.empty()) return std::nullopt;
  CleanupRefreshSummary summary;
  for (const std::string& path : current) {
    if (moved.contains(path)) {
      ++summary.returnedPaths;
    } else {
      ++summary.different;
    }
  }
  return summary;
}

}  // namespace quarvel
