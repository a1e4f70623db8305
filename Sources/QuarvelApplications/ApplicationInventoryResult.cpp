/*
 * Derives a shortened copy and a total size from a finished reading, leaving the reading itself
 * unchanged.
 */
#include "QuarvelApplications/ApplicationInventoryResult.h"

#include <algorithm>
#include <limits>
#include <set>
#include <string>

namespace quarvel {

ApplicationInventoryResult ApplicationInventoryResult::excludingObservedItem(
    std::string_view id) const {
  ApplicationInventoryResult result = *this;
  std::erase_if(result.applications,
                [id](const InstalledApplication& application) { return application.id() == id; });
  return result;
}

std::int64_t ApplicationInventoryResult::measuredBytes() const {
  constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
  std::int64_t total = 0;
  const auto add = [&](std::int64_t bytes) {
    bytes = std::max<std::int64_t>(bytes, 0);
    // Compares by subtraction because the sum itself could overflow. The total is never negative,
    // so the subtraction cannot.
    total = bytes > largest - total ? largest : total + bytes;
  };
  std::set<std::string, std::less<>> counted;
  for (const InstalledApplication& application : applications) {
    // A record with packages counts through them alone, as its logicalBytes already holds their
    // sum. Two records sharing a package of 100 bytes add 100, not 200.
    if (application.packageBytes.empty()) {
      if (application.logicalBytes) add(*application.logicalBytes);
      continue;
    }
    for (const auto& [package, bytes] : application.packageBytes) {
      if (counted.insert(package).second) add(bytes);
    }
  }
  return total;
}

}  // namespace quarvel
