/*
 * Translates command failures into the inventory's own cases and names those cases as text, with
 * io as the fallback in both.
 */
#include "QuarvelCacheCleanup/DockerInventoryError.h"

namespace quarvel {

DockerInventoryError inventoryError(BackupError error) {
  switch (error) {
    case BackupError::destination: return DockerInventoryError::destination;
    case BackupError::cancelled: return DockerInventoryError::cancelled;
    case BackupError::unsupported: return DockerInventoryError::unsupported;
    case BackupError::invalid: return DockerInventoryError::invalid;
    // Takes in every other BackupError. `decode` is not among the results, since it arises only
    // when JSON is read.
    default: return DockerInventoryError::io;
  }
}

std::string_view toString(DockerInventoryError error) {
  switch (error) {
    case DockerInventoryError::destination: return "destination";
    case DockerInventoryError::cancelled: return "cancelled";
    case DockerInventoryError::io: return "io";
    case DockerInventoryError::unsupported: return "unsupported";
    case DockerInventoryError::invalid: return "invalid";
    case DockerInventoryError::decode: return "decode";
  }
  // Reached only by a value outside the enumerators.
  return "io";
}

}  // namespace quarvel
