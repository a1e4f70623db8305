/*
 * Registers python-inventory and leaves the option reading, the scan and the output to
 * runPythonInventory. What it adds is the choice of location tables: one for Linux, one for macOS
 * and one for the current platform.
 */
#include <string>
#include <string_view>
#include <vector>

#include "ProbeCommand.h"
#include "PythonInventoryProbe.h"
#include "QuarvelCacheCleanup/PythonInventory.h"

namespace quarvel::probe::python_inventory {

// The Python installations and environments the Python category lists.
int pythonInventory(const std::vector<std::string>& arguments) {
  using quarvel::PythonInventory;
  // The macOS table is built from the home folder alone, so its function ignores the system root.
  return quarvel::probe::runPythonInventory(
      arguments, "python-inventory",
      [](std::string_view home, std::string_view root) {
        return PythonInventory::linuxLocations(home, root);
      },
      [](std::string_view home, std::string_view) { return PythonInventory::macOSLocations(home); },
      [](std::string_view home, std::string_view root) {
        return PythonInventory::locations(home, root);
      });
}

const bool registered =
    registerCommand("python-inventory",
                    {"[--home DIR] [--system-root DIR] [--table linux|macos]", pythonInventory});

}  // namespace quarvel::probe::python_inventory
