/*
 * Registers the jdk-inventory subcommand, which passes its arguments and three JDK lookups (Linux,
 * macOS and the general jdkLocations) to runPythonInventory, so it shares that function's run and
 * only the lookups differ.
 */
#include <string>
#include <string_view>
#include <vector>

#include "ProbeCommand.h"
#include "PythonInventoryProbe.h"
#include "QuarvelCacheCleanup/PythonInventory.h"

namespace quarvel::probe::jdk_inventory {

// The JDKs the Java category lists.
int jdkInventory(const std::vector<std::string>& arguments) {
  using quarvel::PythonInventory;
  return quarvel::probe::runPythonInventory(
      arguments, "jdk-inventory",
      [](std::string_view home, std::string_view root) {
        return PythonInventory::linuxJdkLocations(home, root);
      },
      [](std::string_view home, std::string_view) {
        // The root stays unnamed because macOSJdkLocations takes the home alone, while the
        // callback keeps the same two parameters as its neighbours.
        return PythonInventory::macOSJdkLocations(home);
      },
      [](std::string_view home, std::string_view root) {
        return PythonInventory::jdkLocations(home, root);
      });
}

const bool registered = registerCommand(
    "jdk-inventory", {"[--home DIR] [--system-root DIR] [--table linux|macos]", jdkInventory});

}  // namespace quarvel::probe::jdk_inventory
