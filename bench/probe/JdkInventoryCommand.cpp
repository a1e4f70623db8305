#include <string>
#include <vector>

#include "ProbeCommand.h"
#include "PythonInventoryProbe.h"
#include "QuarvelCacheCleanup/PythonInventory.h"

namespace {

// The JDKs the Java category lists.
int jdkInventory(const std::vector<std::string>& arguments) {
  return quarvel::probe::runPythonInventory(
      arguments, "jdk-inventory", &quarvel::PythonInventory::linuxJdkLocations,
      &quarvel::PythonInventory::macOSJdkLocations, &quarvel::PythonInventory::jdkLocations);
}

const bool registered = quarvel::probe::registerCommand(
    "jdk-inventory", {"[--home DIR] [--table linux|macos]", jdkInventory});

}  // namespace
