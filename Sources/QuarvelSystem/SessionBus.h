#pragma once

#include "QuarvelSystem/PlatformLocations.h"

namespace quarvel {

// Whether a D-Bus session bus is there to be reached: its address is set, or
// the user's bus socket sits in the runtime folder. Without either, GLib and
// libdbus start a bus of their own (autolaunch), with a key-store daemon and
// a prompter that outlive the app; callers then take their fallback instead.
bool sessionBusAvailable(const Environment& environment);

}  // namespace quarvel
