#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "QuarvelCore/DiagnosticCancellation.h"
#include "QuarvelCore/ReaderInterfaces.h"
#include "QuarvelSystem/MonotonicClock.h"

namespace quarvel {

// How the scanned folder itself is opened. Both refuse a symbolic link in
// every component of its path.
enum class RootAccess {
  verifyAncestors,      // from "/" one component at a time, polling the token
  authorizedDirectory,  // one open of the whole path
};

// A bounded, read-only walk of one folder listing its regular files. It never
// follows a link, never leaves the folder's volume, and skips hidden entries,
// "Library" folders and document packages. Whatever it cannot or may not look
// at is counted as omitted; a limit that cuts the walk short marks the result
// truncated. Only a bad path or a folder it cannot open fails the scan.
class DirectoryFileScanner : public FileScanning {
 public:
  static constexpr std::int64_t entryCeiling = 10'000;
  static constexpr double timeCeiling = 5.0;  // seconds
  static constexpr int depthLimit = 8;

  // maxEntries is clamped to 1...10,000 and timeLimit to 0...5 s (negative or
  // NaN gives 0).
  DirectoryFileScanner(std::string path, std::int64_t maxEntries, double timeLimit,
                       std::shared_ptr<DiagnosticCancellation> cancellation,
                       RootAccess rootAccess = RootAccess::verifyAncestors,
                       MonotonicClock clock = systemMonotonicClock());

  std::expected<FileScanSnapshot, ReaderError> scan() override;

  RootAccess rootAccess() const { return rootAccess_; }
  const std::string& path() const { return path_; }
  std::int64_t maxEntries() const { return maxEntries_; }
  double timeLimit() const { return timeLimit_; }

 private:
  class Walk;

  RootAccess rootAccess_;
  std::string path_;
  std::int64_t maxEntries_;
  double timeLimit_;
  std::shared_ptr<DiagnosticCancellation> cancellation_;
  MonotonicClock clock_;
};

}  // namespace quarvel
