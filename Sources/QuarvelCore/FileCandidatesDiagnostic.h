#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "QuarvelCore/FileCandidatesReport.h"
#include "QuarvelCore/ReaderInterfaces.h"

namespace quarvel {

// Points out the large files and the files not modified for a long time that
// a folder scan found, as candidates for the user's own review.
class FileCandidatesDiagnostic {
 public:
  static constexpr std::int64_t largeBytes = 104'857'600;  // 100 MiB, inclusive
  static constexpr std::int64_t oldDays = 180;             // inclusive
  static constexpr std::size_t keptCandidates = 20;

  explicit FileCandidatesDiagnostic(std::shared_ptr<FileScanning> scanner);

  // Scans once; a failed scan becomes an unavailable report. `now` is the
  // wall-clock moment the file ages are measured from.
  FileCandidatesReport run(std::chrono::system_clock::time_point now);

  // Observations with unusable paths, negative sizes or unrepresentable ages
  // are skipped without being counted; the scanner's counts are copied as is.
  static FileCandidatesReport evaluate(const FileScanSnapshot& snapshot,
                                       std::chrono::system_clock::time_point now);

 private:
  std::shared_ptr<FileScanning> scanner_;
};

}  // namespace quarvel
