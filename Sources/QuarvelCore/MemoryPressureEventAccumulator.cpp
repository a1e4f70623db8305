#include "QuarvelCore/MemoryPressureEventAccumulator.h"

namespace quarvel {

void MemoryPressureEventAccumulator::record(MemoryPressure pressure) {
  ++count_;
  // The raw values rise with severity.
  if (!mostSevere_ || static_cast<std::int64_t>(pressure) > static_cast<std::int64_t>(*mostSevere_))
    mostSevere_ = pressure;
}

}  // namespace quarvel
