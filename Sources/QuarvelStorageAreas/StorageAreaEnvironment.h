#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "QuarvelLocalization/FinderOrder.h"
#include "QuarvelSystem/MonotonicClock.h"
#include "QuarvelSystem/PlatformLocations.h"
#include "QuarvelSystem/SystemResult.h"

namespace quarvel {

// The side effects of a storage-area read, injected so that tests can move
// the clocks, refuse a volume or lay out a sandbox home like a Mac's.
struct StorageAreaEnvironment {
  StorageAreaEnvironment();

  MonotonicClock clock;
  std::function<std::chrono::system_clock::time_point()> wallClock;
  // Whether an open folder lies on a local volume (not network, not FUSE).
  std::function<SystemResult<bool>(int descriptor)> localVolume;
  // The platform table for the home folder of a read: this platform's, with
  // the default folders below home, unless the caller passes its own.
  std::function<PlatformLocations(const std::string& home)> locations;
  // The order in which listed names are read.
  FinderOrder nameOrder;
};

}  // namespace quarvel
