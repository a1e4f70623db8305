#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "QuarvelCacheCleanup/PythonLocation.h"

// What the python-inventory and jdk-inventory subcommands share: their
// options, and the inventory with the categories' limits printed as one line.
namespace quarvel::probe {

// The roots of one platform's table for a home folder.
using PythonTable = std::vector<PythonLocation> (*)(std::string_view home);

// Reads "[--home DIR] [--table linux|macos]" (the home: this user's, the
// table: this platform's), runs the inventory and prints its report; exits
// 2 on bad arguments. `command` names the subcommand in usage messages.
int runPythonInventory(const std::vector<std::string>& arguments, std::string_view command,
                       PythonTable linuxTable, PythonTable macOSTable, PythonTable current);

}  // namespace quarvel::probe
