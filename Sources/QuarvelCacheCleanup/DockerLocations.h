#pragma once

#include <unistd.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "QuarvelCacheCleanup/DockerProgram.h"
#include "QuarvelCacheCleanup/DockerSocket.h"
#include "QuarvelEngine/FileIdentity.h"
#include "QuarvelSystem/ToolExecutables.h"

namespace quarvel {

// Where the Docker readings find the command-line tool and the engine's
// socket. Chosen by platform and never from the environment (DOCKER_HOST and
// the like are not read); tests pass their own.
struct DockerLocations {
  std::string tool;                  // absolute
  std::vector<std::string> sockets;  // in order of preference
  // The local install's check, when `tool` is it (DockerProgram).
  std::optional<DockerProgram::Checked> toolCheck{};
  // Every program path looked at, in order, for the page's details.
  std::vector<std::string> toolsLooked{};
  // Folders whose privacy was checked when the table was made, with the
  // identity they had then; a socket in one must still be in that folder.
  std::map<std::string, FileIdentity> checkedFolders{};
  uid_t user = ::geteuid();

  // The tool from the fixed table (DockerProgram). Docker Desktop for
  // Linux's socket, then rootless Docker's in the runtime folder
  // ($XDG_RUNTIME_DIR, only when it is the user's and private), then Docker
  // Engine's in /run, and in /var/run where that is a real folder. The
  // tool's table is read below `systemRoot`; the sockets are this system's.
  static DockerLocations forLinux(const ToolExecutables& tools, const std::string& home,
                                  const std::optional<std::string>& runtime = {},
                                  uid_t user = ::geteuid(), const std::string& systemRoot = "/");
  static DockerLocations forMacOS(const ToolExecutables& tools, const std::string& home);
  static DockerLocations current(const std::string& home,
                                 const std::optional<std::string>& runtime = {});

  // The tool is a regular file the user may execute, and the local install
  // is still the file checked (DockerProgram::runnable). Asked right before
  // each spawn.
  bool toolIsExecutable() const;
  // The first socket that passes DockerSocket::check; a reading chooses it
  // once and checks it again before each spawn.
  std::optional<DockerSocket> checkedSocket() const;
  // The socket paths a reading tried: the one chosen, else all of them.
  std::vector<std::string> socketsTried() const;
};

}  // namespace quarvel
