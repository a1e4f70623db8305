#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarvel {

// Why a reader could not produce its snapshot. The readings never look inside:
// any error means the read failed and becomes an unavailable report.
enum class ReaderError {
  fileReadInvalidFileName,  // bad path
  fileReadNoPermission,     // a folder, an ancestor or the process table cannot be opened
  fileReadUnknown,          // volume attributes missing
  featureUnsupported,       // process sampling is not possible here
  coderInvalidValue,        // a counter out of range
};

struct StorageSnapshot {
  std::int64_t totalBytes = 0;
  std::int64_t freeBytes = 0;
  bool operator==(const StorageSnapshot&) const = default;
};

// A modification time as the file system keeps it: seconds since 1970 and the
// nanoseconds within that second. Any 64-bit date fits, the ones the system
// clock cannot hold (before 1677, after 2262) included, so that a file's age
// is right however far its date lies.
struct ModificationTime {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;  // 0 ... 999,999,999

  ModificationTime() = default;
  ModificationTime(std::int64_t seconds, std::int64_t nanoseconds)
      : seconds(seconds), nanoseconds(nanoseconds) {}
  // A moment of the system clock: a date like any other.
  ModificationTime(std::chrono::system_clock::time_point moment);  // NOLINT: implicit on purpose

  bool operator==(const ModificationTime&) const = default;
};

// Whole days from `modified` to `now`: 0 when `modified` lies in the future,
// exact in integers (no day boundary moves by rounding), and never wrapped.
std::int64_t wholeDaysBetween(const ModificationTime& modified, const ModificationTime& now);

struct FileObservation {
  std::string relativePath;  // relative to the scanned root, "/"-separated
  std::int64_t logicalBytes = 0;
  ModificationTime modifiedAt;
  bool operator==(const FileObservation&) const = default;
};

struct FileScanSnapshot {
  std::vector<FileObservation> files;
  std::int64_t visitedEntries = 0;
  std::int64_t omittedEntries = 0;
  bool truncated = false;
  bool cancelled = false;
  bool operator==(const FileScanSnapshot&) const = default;
};

// The kernel's memory-pressure levels; severity rises with the value.
enum class MemoryPressure : std::int64_t { normal = 1, elevated = 2, critical = 4 };

// Accepts only 1, 2 and 4.
std::optional<MemoryPressure> memoryPressureFromRaw(std::int64_t raw);

struct MemorySnapshot {
  std::int64_t physicalBytes = 0;
  std::optional<std::int64_t> swapUsedBytes;
  std::optional<MemoryPressure> pressure;
  bool operator==(const MemorySnapshot&) const = default;
};

// One process as seen by one sample. The short name is always stored through
// ProcessDisplayName::sanitized, never raw.
struct ProcessObservation {
  ProcessObservation(std::int32_t pid, std::string identity, double cpuNanoseconds,
                     std::int64_t residentBytes, double timestamp,
                     const std::optional<std::string>& shortName);

  std::int32_t pid = 0;
  std::string identity;  // names this incarnation of the pid; empty when unknown
  double cpuNanoseconds = 0;
  std::int64_t residentBytes = 0;
  double timestamp = 0;  // seconds on a monotonic clock
  std::optional<std::string> shortName;

  bool operator==(const ProcessObservation&) const = default;
};

struct ProcessSnapshot {
  std::vector<ProcessObservation> observations;
  std::int64_t omittedCount = 0;
  bool truncated = false;
  bool cancelled = false;
  bool operator==(const ProcessSnapshot&) const = default;
};

}  // namespace quarvel
