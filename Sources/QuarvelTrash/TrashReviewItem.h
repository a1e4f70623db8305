#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "QuarvelTrash/TrashExceptionSummary.h"
#include "QuarvelTrash/TrashTreeStamp.h"

namespace quarvel {

// One reviewed entry of a scope root with the stamp of everything under it.
// Later steps take a fresh snapshot and compare it with this one; an item is
// never updated.
struct TrashReviewItem {
  std::string name;  // the entry's name inside the scope root
  // One stamp per recorded entry by its path relative to the picked entry,
  // components joined by "/"; the picked entry itself is "". Kept in byte
  // order of the paths.
  std::map<std::string, TrashTreeStamp> tree;
  std::int64_t fileCount = 0;     // regular files recorded (1 for a file item)
  std::int64_t logicalBytes = 0;  // their sizes added up
  bool isDirectory = false;
  TrashExceptionSummary exceptions;

  bool operator==(const TrashReviewItem&) const = default;
};

}  // namespace quarvel
