#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

#ifdef QUARVEL_PROBE_HAND_OFF_TO
// The subcommands this program lacks, and the usage listing of all of them,
// are answered by the full probe installed beside it.
int handOff(char** argv) {
  std::string self(4096, '\0');
  const auto length = ::readlink("/proc/self/exe", self.data(), self.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= self.size()) {
    return quarvel::probe::printErrorLine("probe-missing", "the probe cannot find its own program");
  }
  self.resize(static_cast<std::size_t>(length));
  const std::string full = self.substr(0, self.rfind('/') + 1) + QUARVEL_PROBE_HAND_OFF_TO;
  std::fflush(stdout);
  ::execv(full.c_str(), argv);
  return quarvel::probe::printErrorLine("probe-missing",
                                        "cannot start " + full + ": " + std::strerror(errno));
}
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef QUARVEL_PROBE_HAND_OFF_TO
  if (argc < 2 || !quarvel::probe::commands().contains(argv[1])) return handOff(argv);
#endif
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
