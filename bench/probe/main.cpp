#include <cstdio>
#include <string>
#include <vector>

#include "ProbeCommand.h"
#include "ProbeOutput.h"

namespace quarvel::probe {

std::map<std::string, ProbeCommand>& commands() {
  static std::map<std::string, ProbeCommand> table;
  return table;
}

bool registerCommand(const std::string& name, ProbeCommand command) {
  commands().emplace(name, std::move(command));
  return true;
}

}  // namespace quarvel::probe

namespace {

int usage() {
  nlohmann::ordered_json commands = nlohmann::ordered_json::object();
  for (const auto& [name, command] : quarvel::probe::commands()) commands[name] = command.usage;
  return quarvel::probe::printLine({{"error", "usage"},
                                    {"message", "usage: quarvel-probe <command> [arguments]"},
                                    {"commands", std::move(commands)}},
                                   2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  // Reports run to megabytes: write them in large pieces rather than in the
  // few kilobytes stdio gives a pipe.
  static char outputBuffer[1 << 16];
  std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
  auto& table = quarvel::probe::commands();
  auto found = table.find(argv[1]);
  if (found == table.end()) return usage();
  std::vector<std::string> arguments(argv + 2, argv + argc);
  return found->second.run(arguments);
}
