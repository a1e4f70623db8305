#pragma once

#include <string>

#include "QuarvelCodex/CodexFootprint.h"
#include "QuarvelCodex/CodexInventoryCategory.h"

namespace quarvel {

// One measured root entry, or one generated folder inside the work folders.
struct CodexInventoryItem {
  std::string path;  // relative to the root, joined with "/"; a root entry's bare name
  CodexInventoryCategory category = CodexInventoryCategory::unknown;
  CodexFootprint footprint;
  bool inspected = false;  // false for a root entry listed but never measured

  bool operator==(const CodexInventoryItem&) const = default;
};

}  // namespace quarvel
