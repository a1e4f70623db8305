/*
 * Reads the options of an inventory command, builds a table of locations from them and prints the
 * result of PythonInventory::scan as JSON. The caller supplies three table functions; --table
 * picks one of the first two, otherwise the current platform's is used. The chosen function runs
 * after all options are read, so their order on the command line does not matter.
 */
#include "PythonInventoryProbe.h"

#include <string>

#include <nlohmann/json.hpp>

#include "ProbeOutput.h"
#include "QuarvelCacheCleanup/PythonInventory.h"
#include "QuarvelSystem/PlatformLocations.h"

namespace quarvel::probe {

namespace {

// The limits the Python and Java categories read with.
constexpr int categoryEntries = 1'500;
constexpr double categorySeconds = 3.0;

}  // namespace

int runPythonInventory(const std::vector<std::string>& arguments, std::string_view command,
                       PythonTable linuxTable, PythonTable macOSTable, PythonTable current) {
  const auto wrong = [command](const std::string& why) {
    return printUsageLine(why + "; usage: quarvel-probe " + std::string(command) +
                          " [--home DIR] [--system-root DIR] [--table linux|macos]");
  };
  std::string home;
  std::string systemRoot;
  PythonTable table = current;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string& option = arguments[index];
    // Names are checked before values, so a misspelled option is reported as unknown even in last
    // place. It also means that the branches after --home and --system-root can deal with --table
    // without testing for it again.
    if (option != "--home" && option != "--system-root" && option != "--table") {
      return wrong("unknown option " + option);
    }
    if (index + 1 >= arguments.size()) return wrong(option + " needs a value");
    const std::string& value = arguments[++index];
    if (option == "--home") {
      if (!value.starts_with('/')) return wrong("--home needs an absolute path");
      home = value;
    } else if (option == "--system-root") {
      if (!value.starts_with('/')) return wrong("--system-root needs an absolute path");
      systemRoot = value;
    } else if (value == "linux") {
      table = linuxTable;
    } else if (value == "macos") {
      table = macOSTable;
    } else {
      return wrong("--table takes linux or macos");
    }
  }
  // A value given with --home starts with "/", so an empty string here means that the option was
  // absent. The user's own home is looked up just in that case, and a run with --home works even
  // where that lookup would fail.
  if (home.empty()) {
    const auto found = processHomeFolder(processEnvironment());
    if (!found) return printErrorLine("noHome", "the home folder of this user is unknown");
    home = *found;
  }

  const auto report =
      PythonInventory::scan(table(home, systemRoot), categoryEntries, categorySeconds);
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (const auto& item : report.items) {
    items.push_back({{"path", item.path}, {"environment", item.environment}});
  }
  return printLine({{"items", items},
                    {"locations", report.locations},
                    {"missing", report.missing},
                    {"omissions", report.omissions},
                    {"limited", report.limited}});
}

}  // namespace quarvel::probe
