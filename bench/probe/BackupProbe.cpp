#include "BackupProbe.h"

#include <map>
#include <vector>

#include "TrashProbe.h"

namespace quarvel::probe {
namespace {

std::map<std::string, ProbeCommand>& actions() {
  static std::map<std::string, ProbeCommand> table;
  return table;
}

std::string usageText() {
  std::string text;
  for (const auto& [name, action] : actions()) {
    if (!text.empty()) text += " | ";
    text += name + " " + action.usage;
  }
  return text;
}

int backup(const std::vector<std::string>& arguments) {
  const auto found = arguments.empty() ? actions().end() : actions().find(arguments.front());
  if (found == actions().end()) return printUsage("usage: quarvel-probe backup " + usageText());
  return found->second.run(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
}

// The usage line is made when it is asked for, once every action has
// registered.
const bool registered = registerCommand("backup", {"<action> ...", backup});

}  // namespace

bool registerBackupAction(const std::string& name, ProbeCommand action) {
  actions().emplace(name, std::move(action));
  return true;
}

}  // namespace quarvel::probe
