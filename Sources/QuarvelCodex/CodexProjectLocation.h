#pragma once

#include <string>

namespace quarvel {

// One folder where project discovery starts.
struct CodexProjectLocation {
  std::string root;           // an absolute path
  bool codexManaged = false;  // the Codex tool's own: every project below is protected

  bool operator==(const CodexProjectLocation&) const = default;
};

}  // namespace quarvel
