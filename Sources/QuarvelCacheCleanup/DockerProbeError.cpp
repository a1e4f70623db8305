/*
 * Gives each probe error a fixed name, spelled like its enumerator.
 */
#include "QuarvelCacheCleanup/DockerProbeError.h"

namespace quarvel {

std::string_view toString(DockerProbeError error) {
  switch (error) {
    case DockerProbeError::noSuchFile: return "noSuchFile";
    case DockerProbeError::readUnknown: return "readUnknown";
    case DockerProbeError::readTooLarge: return "readTooLarge";
    case DockerProbeError::invalid: return "invalid";
    case DockerProbeError::decode: return "decode";
  }
  // Reached only by a value that is none of the enumerators.
  return "readUnknown";
}

}  // namespace quarvel
