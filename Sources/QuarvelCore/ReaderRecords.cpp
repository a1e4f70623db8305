/*
 * Holds the conversions behind the reader records: a clock moment to seconds and nanoseconds, two
 * such times to an age in days, a raw level to a memory-pressure value, and a raw process name to
 * its sanitized form. The age calculation relies on nanoseconds staying within one second, which
 * the clock constructor ensures for dates before 1970 too.
 */
#include "QuarvelCore/ReaderRecords.h"

#include <utility>

#include "QuarvelCore/ProcessDisplayName.h"

namespace quarvel {

namespace {

constexpr std::int64_t nanosecondsInSecond = 1'000'000'000;
constexpr std::int64_t secondsPerDay = 86'400;

}  // namespace

ModificationTime::ModificationTime(std::chrono::system_clock::time_point moment) {
  // Split in integers: flooring to seconds first could leave the clock's range.
  const std::int64_t total =
      std::chrono::duration_cast<std::chrono::nanoseconds>(moment.time_since_epoch()).count();
  seconds = total / nanosecondsInSecond;
  nanoseconds = total % nanosecondsInSecond;
  // Division truncates toward zero, so a moment 1 ns before 1970 gives 0 and -1; the borrow turns
  // that into -1 s and 999,999,999 ns.
  if (nanoseconds < 0) {
    nanoseconds += nanosecondsInSecond;
    --seconds;
  }
}

std::int64_t wholeDaysBetween(const ModificationTime& modified, const ModificationTime& now) {
  std::int64_t seconds;
  if (__builtin_sub_overflow(now.seconds, modified.seconds, &seconds)) {
    // Only dates hundreds of billions of years apart get here.
    const long double wide =
        static_cast<long double>(now.seconds) - static_cast<long double>(modified.seconds);
    // The cast fits: a gap below 2^64 seconds is about 2.1e14 days at most.
    return wide <= 0 ? 0 : static_cast<std::int64_t>(wide / secondsPerDay);
  }
  // A borrow of the fraction: the age is a little under `seconds`.
  if (now.nanoseconds < modified.nanoseconds && seconds > 0) --seconds;
  return seconds <= 0 ? 0 : seconds / secondsPerDay;
}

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
