#include "QuarvelCacheCleanup/DockerLocations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"

namespace quarvel {
namespace {

// The runtime folder's identity when it is the user's and private (mode 0700
// exactly), opened without links; a folder others could write to could hold
// a socket of theirs. The identity is kept: the socket used later must still
// be in this folder.
std::optional<FileIdentity> privateRuntimeFolder(const std::optional<std::string>& runtime,
                                                 uid_t user) {
  if (!runtime || !runtime->starts_with('/')) return std::nullopt;
  auto opened = openNoLinks(*runtime, O_RDONLY | O_DIRECTORY);
  if (!opened) return std::nullopt;
  auto status = statOf(opened->get());
  if (!status || !S_ISDIR(status->st_mode) || status->st_uid != user ||
      (status->st_mode & 07777) != 0700) {
    return std::nullopt;
  }
  return FileIdentity::of(*status);
}

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

DockerLocations DockerLocations::forLinux(const ToolExecutables& tools, const std::string& home,
                                          const std::optional<std::string>& runtime, uid_t user,
                                          const std::string& systemRoot) {
  const DockerProgram program = DockerProgram::choose(tools, systemRoot);
  DockerLocations locations{program.path, {home + "/.docker/desktop/docker.sock"}};
  locations.toolCheck = program.checked;
  locations.toolsLooked = program.looked;
  locations.user = user;
  if (auto folder = privateRuntimeFolder(runtime, user)) {
    const std::string path = withoutTrailingSlashes(*runtime);
    locations.sockets.push_back(path + "/docker.sock");
    locations.checkedFolders[path] = *folder;
  }
  // /var/run is a link to /run on current systems, and a socket's folder is
  // opened without links; the older layout keeps a real /var/run.
  locations.sockets.push_back("/run/docker.sock");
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
  return DockerProgram{tool, toolCheck, {}}.runnable();
}

std::optional<DockerSocket> DockerLocations::checkedSocket() const {
  for (const auto& socket : sockets) {
    const auto folder = checkedFolders.find(folderOf(socket));
    const auto expected = folder == checkedFolders.end() ? std::optional<FileIdentity>()
                                                         : std::optional(folder->second);
    if (auto checked = DockerSocket::check(socket, user, expected)) return checked;
  }
  return std::nullopt;
}

std::vector<std::string> DockerLocations::socketsTried() const {
  if (auto chosen = checkedSocket()) return {chosen->path};
  return sockets;
}

}  // namespace quarvel
