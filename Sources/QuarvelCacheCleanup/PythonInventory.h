#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "QuarvelCacheCleanup/PythonInventoryReport.h"
#include "QuarvelCacheCleanup/PythonLocation.h"
#include "QuarvelSystem/DirectoryStream.h"
#include "QuarvelSystem/MonotonicClock.h"
#include "QuarvelSystem/SystemResult.h"

namespace quarvel {

// The side effects of one inventory, replaced by tests.
struct PythonInventoryEnvironment {
  MonotonicClock clock = systemMonotonicClock();
  std::function<SystemResult<bool>(int descriptor)> localVolume;  // empty: isLocalVolume
  DirectoryStream::RecordReader listing;                          // empty: getdents64
};

// A bounded, shallow, read-only inventory of Python installations and
// environments (and, on the JDK roots, of Java installations): one level
// below each root, one more for the virtual environments of project folders.
// It never opens a file's contents, never follows a link, stays on local
// volumes and on each root's mount, and writes nothing.
class PythonInventory {
 public:
  PythonInventory() = delete;

  static constexpr int fewestEntries = 1;
  static constexpr int mostEntries = 5'000;
  static constexpr double shortestSeconds = 0.01;
  static constexpr double longestSeconds = 10.0;
  // No new entry is examined while the list holds more than this many items.
  static constexpr int mostItemsBeforeStop = 199;

  // The Python roots of this platform, of Linux and of macOS, in the order
  // they are read. Linux has no framework installs but the system's own
  // Pythons in /usr/lib and /usr/local/lib, and Homebrew on Linux has one
  // Cellar. Linux's system folders lie below `systemRoot` ("" for the real
  // ones).
  static std::vector<PythonLocation> locations(std::string_view home,
                                               std::string_view systemRoot = {});
  static std::vector<PythonLocation> linuxLocations(std::string_view home,
                                                    std::string_view systemRoot = {});
  static std::vector<PythonLocation> macOSLocations(std::string_view home);

  // The JDK roots. On Linux the system's JDKs are in /usr/lib/jvm, beside
  // their alias links, and the home has no Library/Java folder.
  static std::vector<PythonLocation> jdkLocations(std::string_view home,
                                                  std::string_view systemRoot = {});
  static std::vector<PythonLocation> linuxJdkLocations(std::string_view home,
                                                       std::string_view systemRoot = {});
  static std::vector<PythonLocation> macOSJdkLocations(std::string_view home);

  // Reads the roots in order. The entry limit is clamped to 1...5,000 and
  // the time limit to 0.01...10 seconds (not a number: 0.01). Never fails:
  // what cannot be read is counted as missing or as an omission, and an
  // early stop sets limited. Synchronous; run it off the main thread.
  static PythonInventoryReport scan(
      const std::vector<PythonLocation>& locations, int maximumEntries, double seconds,
      const PythonInventoryEnvironment& environment = PythonInventoryEnvironment());
};

}  // namespace quarvel
