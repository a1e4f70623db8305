#pragma once

namespace quarvel {

// Without a session bus (no address, no socket of the user in the runtime
// folder), points every D-Bus client of the process at an address that fails
// at once. Otherwise libdbus, which Qt's accessibility bridge and platform
// services load, and GLib would autolaunch a bus (dbus-launch, dbus-daemon)
// that outlives the app. Call before Qt starts and before any thread exists:
// it sets an environment variable.
void keepSessionBusFromStarting();

}  // namespace quarvel
