#pragma once

#include <map>
#include <string>

#include "QuarvelTrash/TrashTreeStamp.h"

namespace quarvel {

// One staged marker handed to the Trash: where it lies now, where the user
// had it, which is what the Trash records for putting it back, and its stamp
// as captured, the only object the Trash may take under that path.
struct VerifiedTrashHandOver {
  std::string path;
  std::string originalPath;
  TrashTreeStamp captured;

  bool operator==(const VerifiedTrashHandOver&) const = default;
};

// What a recycler reports for one batch.
struct VerifiedTrashReceipt {
  // By handed-over path: the place the item now has in the Trash.
  std::map<std::string, std::string> destinations;
  bool failed = false;  // a hand-over failed

  bool operator==(const VerifiedTrashReceipt&) const = default;
};

}  // namespace quarvel
