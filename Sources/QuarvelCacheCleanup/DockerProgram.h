#pragma once

#include <optional>
#include <string>
#include <vector>

#include "QuarvelEngine/FileIdentity.h"
#include "QuarvelSystem/ToolExecutables.h"

namespace quarvel {

// Docker's command-line tool, chosen from the fixed table. The system's
// /usr/bin/docker whenever anything is there; else /usr/local/bin/docker
// (static binaries and some installs put it there), only when it is a
// regular file that root owns and only root may change, in folders that root
// owns and only root may change: a root:staff 2775 /usr/local/bin, where the
// staff group may write, does not count.
struct DockerProgram {
  std::string path;
  // For the local install: the file as checked, and the folder up to which
  // its folders were checked. The tool run must still be that file.
  struct Checked {
    std::string top;
    FileIdentity identity;
    bool operator==(const Checked&) const = default;
  };
  std::optional<Checked> checked;
  // Every path looked at, in order, for the page's details.
  std::vector<std::string> looked;

  // The table's paths are taken below `root` ("/" on a running system; a
  // fixture root in tests), whose own ancestors are not judged.
  static DockerProgram choose(const ToolExecutables& tools, const std::string& root = "/");

  // Right before a spawn: the system's tool is a regular file the user may
  // execute; the local one is also still the file checked, and still passes
  // the rule above. Between this check and the exec only root could swap the
  // file, since root alone may write to it and to its folders.
  bool runnable() const;
};

// The identity of `path` when it is a regular file, not a link, owned by root
// and not writable by group or others, and so is every folder from its own
// up to `top` (both absolute, `path` below `top`).
std::optional<FileIdentity> rootOnlyFile(const std::string& path, const std::string& top);

}  // namespace quarvel
