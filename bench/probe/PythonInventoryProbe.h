#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelCacheCleanup/PythonLocation.h"

// What the python-inventory and jdk-inventory subcommands share: their
// options, and the inventory with the categories' limits printed as one line.
namespace quarvel::probe {

// The roots of one platform's table for a home folder, its system folders
// below a system root ("" for the real ones).
using PythonTable =
    std::function<std::vector<PythonLocation>(std::string_view home, std::string_view systemRoot)>;

// Reads "[--home DIR] [--system-root DIR] [--table linux|macos]" (the home:
// this user's, the system root: "/", the table: this platform's), runs the inventory and prints its
// report; exits 2 on bad arguments. `command` names the subcommand in usage messages.
int runPythonInventory(const std::vector<std::string>& arguments, std::string_view command,
                       PythonTable linuxTable, PythonTable macOSTable, PythonTable current);

}  // namespace quarvel::probe
