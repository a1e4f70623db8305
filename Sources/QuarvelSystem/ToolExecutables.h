#pragma once

#include <string>

namespace quarvel {

// The one table of command-line tools the system starts. Children are always
// started from these absolute paths, never looked up in PATH and never through
// a shell. Tests pass a table of their own with fake executables.
struct ToolExecutables {
  std::string docker;
  // Docker's own static binaries and some installs: used only when nothing is
  // at `docker` and root alone may change it (DockerProgram). Empty: none.
  std::string localDocker{};
  std::string git;

  bool operator==(const ToolExecutables&) const = default;

  static ToolExecutables forLinux();
  static ToolExecutables forMacOS();
  static ToolExecutables current();
};

}  // namespace quarvel
