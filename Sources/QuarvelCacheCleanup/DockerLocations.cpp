#include "QuarvelCacheCleanup/DockerLocations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "QuarvelSystem/PathText.h"
#include "QuarvelSystem/PrivateFolder.h"

namespace quarvel {

DockerLocations DockerLocations::forLinux(const ToolExecutables& tools, const std::string& home,
                                          const std::optional<std::string>& runtime, uid_t user) {
  DockerLocations locations{tools.docker, {home + "/.docker/desktop/docker.sock"}};
  // A runtime folder others could write to could hold a socket of theirs.
  if (isPrivateRuntimeFolder(runtime, user)) {
    locations.sockets.push_back(withoutTrailingSlashes(*runtime) + "/docker.sock");
  }
  locations.sockets.push_back("/var/run/docker.sock");
  return locations;
}

DockerLocations DockerLocations::forMacOS(const ToolExecutables& tools, const std::string& home) {
  return {tools.docker, {home + "/.docker/run/docker.sock"}};
}

DockerLocations DockerLocations::current(const std::string& home,
                                         const std::optional<std::string>& runtime) {
#ifdef __APPLE__
  (void)runtime;
  return forMacOS(ToolExecutables::current(), home);
#else
  return forLinux(ToolExecutables::current(), home, runtime);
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
