/*
 * Fills in the real clocks, the volume check and a locations function that builds its table anew
 * on each call, with the effective user of that moment.
 */
#include "QuarvelStorageAreas/StorageAreaEnvironment.h"

#include <unistd.h>

#include "QuarvelSystem/LocalVolume.h"

namespace quarvel {

StorageAreaEnvironment::StorageAreaEnvironment()
    : clock(systemMonotonicClock()),
      wallClock([] { return std::chrono::system_clock::now(); }),
      localVolume(isLocalVolume),
      locations([](const std::string& home) {
        return PlatformLocations::current(home, Environment(), ::geteuid());
      }),
      nameOrder("") {}

}  // namespace quarvel
