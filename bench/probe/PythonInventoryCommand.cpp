#include <string>
#include <vector>

#include "ProbeCommand.h"
#include "PythonInventoryProbe.h"
#include "QuarvelCacheCleanup/PythonInventory.h"

namespace {

// The Python installations and environments the Python category lists.
int pythonInventory(const std::vector<std::string>& arguments) {
  return quarvel::probe::runPythonInventory(
      arguments, "python-inventory", &quarvel::PythonInventory::linuxLocations,
      &quarvel::PythonInventory::macOSLocations, &quarvel::PythonInventory::locations);
}

const bool registered = quarvel::probe::registerCommand(
    "python-inventory", {"[--home DIR] [--table linux|macos]", pythonInventory});

}  // namespace
