#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quarvel::probe {

// One subcommand: takes its arguments (after its name), prints to stdout,
// returns the process exit status.
struct ProbeCommand {
  std::string usage;
  std::function<int(const std::vector<std::string>&)> run;
};

std::map<std::string, ProbeCommand>& commands();

// Registers a subcommand at static-initialisation time:
//   static const bool registered = registerCommand("storage", {...});
bool registerCommand(const std::string& name, ProbeCommand command);

}  // namespace quarvel::probe
