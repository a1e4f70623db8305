#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "QuarvelStorageAreas/StorageAreaKind.h"
#include "QuarvelStorageAreas/StorageAreaLocation.h"
#include "QuarvelStorageAreas/StorageAreaRow.h"

namespace quarvel {

// The result of one storage-area read.
struct StorageAreaReport {
  StorageAreaKind kind = StorageAreaKind::temporary;
  std::chrono::system_clock::time_point observedAt;
  // Largest first, rows without bytes last, equal sizes in measuring order.
  std::vector<StorageAreaRow> rows;
  // In the order the read tried them, then the expected ones never tried.
  std::vector<StorageAreaLocation> locations;
  std::int64_t entries = 0;
  std::int64_t omissions = 0;
  std::int64_t exclusions = 0;
  bool limited = false;
  bool cancelled = false;
  double elapsed = 0;  // seconds on the monotonic clock

  bool operator==(const StorageAreaReport&) const = default;

  // The total the screens show: the sum of the rows' contributions, so no
  // file counts twice. Absent when nothing was measured (no row has bytes and
  // no location is complete) or when the sum overflows.
  std::optional<std::int64_t> observedBytes() const;
};

}  // namespace quarvel
