#include "QuarvelCore/ReaderRecords.h"

#include <utility>

#include "QuarvelCore/ProcessDisplayName.h"

namespace quarvel {

std::optional<MemoryPressure> memoryPressureFromRaw(std::int64_t raw) {
  switch (raw) {
    case 1: return MemoryPressure::normal;
    case 2: return MemoryPressure::elevated;
    case 4: return MemoryPressure::critical;
    default: return std::nullopt;
  }
}

ProcessObservation::ProcessObservation(std::int32_t pid, std::string identity, double cpuNanoseconds,
                                       std::int64_t residentBytes, double timestamp,
                                       const std::optional<std::string>& shortName)
    : pid(pid),
      identity(std::move(identity)),
      cpuNanoseconds(cpuNanoseconds),
      residentBytes(residentBytes),
      timestamp(timestamp),
      shortName(ProcessDisplayName::sanitized(shortName)) {}

}  // namespace quarvel
