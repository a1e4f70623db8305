#pragma once

#include <string_view>

#include "QuarvelSystem/PlatformLocations.h"

namespace quarvel {

// Whether a D-Bus session bus is there to be reached: its address is set, or
// the user's bus socket sits in the runtime folder. Without either, GLib and
// libdbus start a bus of their own (autolaunch), with a key-store daemon and
// a prompter that outlive the app; callers then take their fallback instead.
bool sessionBusAvailable(const Environment& environment);

// A bus address that no D-Bus client can reach and that none turns into an
// autolaunch: libdbus and GLib both refuse its unknown transport at once. The
// app sets it when there is no bus, so that nothing it loads (Qt's
// accessibility bridge and platform services, GLib's modules) starts one;
// sessionBusAvailable() reads it as no bus.
inline constexpr std::string_view unreachableSessionBus = "disabled:";

}  // namespace quarvel
