/*
 * Accepts a socket path only after opening its folder and inspecting the entry inside. The result
 * keeps the path, user and folder identity, and the later recheck passes all three back in, so a
 * replaced folder is refused even if it holds a suitable socket.
 */
#include "QuarvelCacheCleanup/DockerSocket.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "QuarvelSystem/FileSystem.h"

namespace quarvel {

std::optional<DockerSocket> DockerSocket::check(const std::string& path, uid_t user,
                                                const std::optional<FileIdentity>& expectedFolder) {
  const auto slash = path.rfind('/');
  if (!path.starts_with('/') || slash == std::string::npos || slash + 1 == path.size()) {
    return std::nullopt;
  }
  // A socket directly under the root keeps "/" as its folder, where the plain cut would leave an
  // empty path; "/run/docker.sock" gives "/run".
  const std::string folderPath = slash == 0 ? std::string("/") : path.substr(0, slash);
  const std::string name = path.substr(slash + 1);
  auto folder = openNoLinks(folderPath, O_PATH | O_DIRECTORY);
  if (!folder) return std::nullopt;
  auto folderStatus = statOf(folder->get());
  if (!folderStatus || !S_ISDIR(folderStatus->st_mode)) return std::nullopt;
  const FileIdentity identity = FileIdentity::of(*folderStatus);
  if (expectedFolder && identity != *expectedFolder) return std::nullopt;
  // Looked up through the open descriptor, so the name belongs to the very folder whose identity
  // was just compared.
  auto status = statAt(folder->get(), name);
  if (!status || !S_ISSOCK(status->st_mode)) return std::nullopt;
  if (status->st_uid != user && status->st_uid != 0) return std::nullopt;
  return DockerSocket{path, identity, user};
}

bool DockerSocket::stillChecked() const {
  return check(path, user, folder).has_value();
}

}  // namespace quarvel
