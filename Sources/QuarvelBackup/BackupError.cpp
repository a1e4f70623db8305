/*
 * Maps every engine failure to a fixed name that refers to a string literal, so the returned view
 * never dangles.
 */
#include "QuarvelBackup/BackupError.h"

namespace quarvel {

std::string_view toString(BackupError error) {
  switch (error) {
    case BackupError::volume: return "volume";
    case BackupError::destination: return "destination";
    case BackupError::changed: return "changed";
    case BackupError::unsupported: return "unsupported";
    case BackupError::space: return "space";
    case BackupError::invalid: return "invalid";
    case BackupError::conflict: return "conflict";
    case BackupError::cancelled: return "cancelled";
    case BackupError::io: return "io";
  }
  // Reached only by a value outside the enumerators, such as one from a cast.
  return "io";
}

}  // namespace quarvel
