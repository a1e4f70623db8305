#pragma once

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "QuarvelSystem/ToolExecutables.h"

namespace quarvel {

// Where the Docker readings find the command-line tool and the engine's
// socket. Chosen by platform and never from the environment (DOCKER_HOST and
// the like are not read); tests pass their own.
struct DockerLocations {
  std::string tool;                  // absolute
  std::vector<std::string> sockets;  // in order of preference

  // Docker Desktop for Linux's socket, then rootless Docker's in the
  // runtime folder ($XDG_RUNTIME_DIR, only when it is the user's and
  // private), then Docker Engine's.
  static DockerLocations forLinux(const ToolExecutables& tools, const std::string& home,
                                  const std::optional<std::string>& runtime = {},
                                  uid_t user = ::geteuid());
  static DockerLocations forMacOS(const ToolExecutables& tools, const std::string& home);
  static DockerLocations current(const std::string& home,
                                 const std::optional<std::string>& runtime = {});

  // The tool is a regular file the user may execute.
  bool toolIsExecutable() const;
  // The first socket path where something exists; a reading chooses it once.
  std::optional<std::string> existingSocket() const;
};

// Whether something exists at the path, a link counting by its target.
bool existsAt(const std::string& path);

}  // namespace quarvel
