#include <cstdio>

#include "ProbeCommand.h"
#include "QuarvelCore/QuarvelVersion.h"

namespace {

const bool registered = quarvel::probe::registerCommand(
    "version", {"", [](const std::vector<std::string>&) {
                  std::printf("{\"display\":\"%s\",\"build\":\"%s\"}\n",
                              std::string(quarvel::QuarvelVersion::display).c_str(),
                              std::string(quarvel::QuarvelVersion::build).c_str());
                  return 0;
                }});

}  // namespace
