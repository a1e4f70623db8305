#pragma once

#include <string>
#include <vector>

#include "QuarvelCacheCleanup/PythonInventoryItem.h"

namespace quarvel {

// What one bounded inventory found and how complete it is. Also the JDK
// list of the Java category.
struct PythonInventoryReport {
  std::vector<PythonInventoryItem> items;  // by path, ascending byte order
  std::vector<std::string> locations;      // every root asked for, in the order given
  int missing = 0;                         // roots that do not exist
  int omissions = 0;                       // roots or entries unreadable or refused
  bool limited = false;                    // an entry, item or time limit stopped it

  bool operator==(const PythonInventoryReport&) const = default;
};

}  // namespace quarvel
