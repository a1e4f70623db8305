#include "QuarvelSystem/ToolExecutables.h"

namespace quarvel {

ToolExecutables ToolExecutables::forLinux() {
  // Debian's docker.io and Docker's own package both install the client here.
  return {
      .docker = "/usr/bin/docker", .localDocker = "/usr/local/bin/docker", .git = "/usr/bin/git"};
}

ToolExecutables ToolExecutables::forMacOS() {
  return {.docker = "/Applications/Docker.app/Contents/Resources/bin/docker",
          .git = "/usr/bin/git"};
}

ToolExecutables ToolExecutables::current() {
#ifdef __APPLE__
  return forMacOS();
#else
  return forLinux();
#endif
}

}  // namespace quarvel
