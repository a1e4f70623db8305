#include "QuarvelCacheCleanup/DockerLocations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarvel {

DockerLocations DockerLocations::forLinux(const ToolExecutables& tools, const std::string& home) {
  return {tools.docker, {home + "/.docker/desktop/docker.sock", "/var/run/docker.sock"}};
}

DockerLocations DockerLocations::forMacOS(const ToolExecutables& tools, const std::string& home) {
  return {tools.docker, {home + "/.docker/run/docker.sock"}};
}

DockerLocations DockerLocations::current(const std::string& home) {
#ifdef __APPLE__
  return forMacOS(ToolExecutables::current(), home);
#else
  return forLinux(ToolExecutables::current(), home);
#endif
}

bool DockerLocations::toolIsExecutable() const {
  struct stat status {};
  return tool.starts_with('/') && ::stat(tool.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         ::faccessat(AT_FDCWD, tool.c_str(), X_OK, AT_EACCESS) == 0;
}

std::optional<std::string> DockerLocations::existingSocket() const {
  for (const auto& socket : sockets) {
    if (existsAt(socket)) return socket;
  }
  return std::nullopt;
}

bool existsAt(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

}  // namespace quarvel
