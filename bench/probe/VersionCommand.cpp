/*
 * Registers a command that prints the display version and the build as one line of JSON and
 * ignores its arguments.
 */
#include <cstdio>

#include "ProbeCommand.h"
#include "QuarvelCore/QuarvelVersion.h"

namespace quarvel::probe::version {

const bool registered =
    registerCommand("version", {"", [](const std::vector<std::string>&) {
                                  // The temporary strings live until printf returns, so their
                                  // pointers stay valid.
                                  std::printf("{\"display\":\"%s\",\"build\":\"%s\"}\n",
                                              std::string(quarvel::QuarvelVersion::display).c_str(),
                                              std::string(quarvel::QuarvelVersion::build).c_str());
                                  return 0;
                                }});

}  // namespace quarvel::probe::version
