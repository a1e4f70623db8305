/*
 * Leaves the environment untouched when a session bus is available, and otherwise overwrites the
 * bus address with the unreachable one.
 */
#include "App/SessionBusGuard.h"

#include <cstdlib>
#include <string>

#include "QuarvelSystem/PlatformLocations.h"
#include "QuarvelSystem/SessionBus.h"

namespace quarvel {

void keepSessionBusFromStarting() {
  if (sessionBusAvailable(processEnvironment())) return;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", std::string(unreachableSessionBus).c_str(), 1);
}

}  // namespace quarvel
