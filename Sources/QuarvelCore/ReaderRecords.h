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

struct FileObservation {
  std::string relativePath;  // relative to the scanned root, "/"-separated
  std::int64_t logicalBytes = 0;
  std::chrono::system_clock::time_point modifiedAt;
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
