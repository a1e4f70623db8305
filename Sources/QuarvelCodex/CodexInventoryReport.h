#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QuarvelCodex/CodexFootprint.h"
#include "QuarvelCodex/CodexInventoryItem.h"

namespace quarvel {

// The outcome of one inventory. Lives in memory only.
struct CodexInventoryReport {
  std::string root;                                  // exactly as passed in
  std::vector<CodexInventoryItem> items;             // largest first, then by path
  std::vector<CodexInventoryItem> projectArtifacts;  // largest first, then in walk order
  CodexFootprint total;
  std::int64_t visited = 0;  // entries read
  bool cancelled = false;
  double elapsed = 0;  // seconds

  bool operator==(const CodexInventoryReport&) const = default;
};

}  // namespace quarvel
