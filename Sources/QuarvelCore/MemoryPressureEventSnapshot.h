#pragma once

#include <cstdint>
#include <optional>

#include "QuarvelCore/ReaderRecords.h"

namespace quarvel {

// The memory-pressure notices received during one observation window.
struct MemoryPressureEventSnapshot {
  std::int64_t physicalBytes = 0;
  std::int64_t observationMilliseconds = 0;  // length of the window
  std::int64_t eventCount = 0;
  std::optional<MemoryPressure> mostSevereEvent;
  bool operator==(const MemoryPressureEventSnapshot&) const = default;
};

}  // namespace quarvel
