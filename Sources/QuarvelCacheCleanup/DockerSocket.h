#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "QuarvelEngine/FileIdentity.h"

namespace quarvel {

// One socket of Docker's engine as it was checked. Quarvel never connects to
// it: the docker child does, by the path it is handed after "--host", so the
// socket is checked again right before each spawn.
struct DockerSocket {
  std::string path;
  FileIdentity folder;  // the socket's folder, opened without links
  uid_t user = 0;

  // The socket at the absolute `path` when its folder opens without a link
  // anywhere on the way (and is `expectedFolder` when one is given: the
  // folder whose privacy was checked) and the name in it is itself a socket,
  // not a link, owned by `user` or by root.
  static std::optional<DockerSocket> check(const std::string& path, uid_t user,
                                           const std::optional<FileIdentity>& expectedFolder = {});

  // Right before a spawn: the folder, opened again without links, is the one
  // checked, and the name in it is still a socket of the user or of root.
  //
  // A window remains between this check and the child's connect(), which
  // resolves the path again: there the entry, or a folder on the way, can be
  // swapped. Only someone who may write to those folders can do it, and a
  // folder that passed is the user's own (a private runtime folder, the home)
  // or root's; the child inherits no descriptor but 0-2, so it cannot be
  // handed the folder opened here instead of its path.
  bool stillChecked() const;
};

}  // namespace quarvel
