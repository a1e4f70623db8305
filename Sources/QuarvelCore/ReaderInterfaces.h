#pragma once

#include <expected>
#include <string>

#include "QuarvelCore/DiagnosticReport.h"
#include "QuarvelCore/ReaderRecords.h"

namespace quarvel {

// A reading without arguments. run() never fails: failures become reports.
class ReadOnlyDiagnostic {
 public:
  virtual ~ReadOnlyDiagnostic() = default;
  virtual std::string id() const = 0;
  virtual DiagnosticReport run() = 0;
};

// Reader interfaces between the readings and the system. A reader carries its
// path, limits and cancellation token in its own fields.
class StorageReading {
 public:
  virtual ~StorageReading() = default;
  virtual std::expected<StorageSnapshot, ReaderError> read() = 0;
};

class FileScanning {
 public:
  virtual ~FileScanning() = default;
  virtual std::expected<FileScanSnapshot, ReaderError> scan() = 0;
};

class MemoryReading {
 public:
  virtual ~MemoryReading() = default;
  virtual std::expected<MemorySnapshot, ReaderError> read() = 0;
};

class ProcessSampling {
 public:
  virtual ~ProcessSampling() = default;
  virtual std::expected<ProcessSnapshot, ReaderError> sample() = 0;
  // The wait between two samples: returns when the interval is over or as
  // soon as cancellation is requested.
  virtual void pause() = 0;
};

}  // namespace quarvel
