#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QuarvelCodex/CodexDiscoveredProject.h"

namespace quarvel {

// One discovery, held in memory only.
struct CodexDiscoveryReport {
  // Newest latestObservedModification first (none counts as the earliest),
  // then root in Unicode order.
  std::vector<CodexDiscoveredProject> projects;
  std::int64_t visited = 0;  // entries read, hidden and never-entered names included
  std::int64_t skipped = 0;  // starting folders and entries unsafe or unreadable
  std::int64_t missingLocations = 0;
  bool partial = false;  // a budget or cancellation cut the walk short, or skipped > 0
  bool cancelled = false;
  std::vector<std::string> locations;  // every starting folder given, in order

  bool operator==(const CodexDiscoveryReport&) const = default;
};

}  // namespace quarvel
