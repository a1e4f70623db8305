#pragma once

#include <cstdint>
#include <optional>

#include "QuarvelCore/ReaderRecords.h"

namespace quarvel {

// Counts memory-pressure notices and keeps the most severe one. A plain
// value: whoever feeds it from an event source serialises the calls.
class MemoryPressureEventAccumulator {
 public:
  std::int64_t count() const { return count_; }
  std::optional<MemoryPressure> mostSevere() const { return mostSevere_; }

  void record(MemoryPressure pressure);

 private:
  std::int64_t count_ = 0;
  std::optional<MemoryPressure> mostSevere_;
};

}  // namespace quarvel
