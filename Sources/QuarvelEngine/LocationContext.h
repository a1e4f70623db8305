#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <string>

#include "QuarvelSystem/PlatformLocations.h"

namespace quarvel {

// The user whose folders are judged and discovered, as the app resolved it at
// start (processHomeFolder, processEnvironment); tests pass their own.
struct LocationContext {
  std::string home;
  Environment environment;
  uid_t user = ::geteuid();
};

}  // namespace quarvel
