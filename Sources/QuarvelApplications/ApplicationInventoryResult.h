#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include "QuarvelApplications/InstalledApplication.h"

namespace quarvel {

// The outcome of one inventory reading. A reading never fails: what it could
// not read is counted here.
struct ApplicationInventoryResult {
  std::chrono::system_clock::time_point observedAt;
  // In inventory order: dated items first, oldest use first; then by name.
  std::vector<InstalledApplication> applications;
  std::int64_t rootsRead = 0;     // opened, on a local volume
  std::int64_t missingRoots = 0;  // do not exist
  std::int64_t omissions = 0;     // left out because reading failed or was unsafe
  bool limited = false;           // a limit of items, entries or time cut the reading
  bool cancelled = false;
  double elapsed = 0;  // seconds, on the monotonic clock

  // The same result without the records of this id (after a confirmed move to
  // the Trash); the counts stay as they were.
  ApplicationInventoryResult excludingObservedItem(std::string_view id) const;

  // The measured sizes of the records added up, a Debian package shared by
  // several records counted once (saturating at the largest value).
  std::int64_t measuredBytes() const;

  bool operator==(const ApplicationInventoryResult&) const = default;
};

}  // namespace quarvel
