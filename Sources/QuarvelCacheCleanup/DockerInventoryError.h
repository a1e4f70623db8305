#pragma once

#include <string_view>

#include "QuarvelBackup/BackupError.h"

namespace quarvel {

// Why the image inventory could not be read: the cases of BackupError the
// Docker commands and their checks end with, and JSON that did not decode.
// The Docker page never shows these: they only leave the inventory out.
enum class DockerInventoryError {
  destination,  // the tool is not an executable file, or the socket is gone
  cancelled,    // the reading's time budget was spent before a command could start
  io,  // a command was stopped for time or output size, or ended with a status other than 0
  unsupported,  // output too long or not UTF-8, too many images or containers, a bad listed id
  invalid,      // inspection output malformed or inconsistent
  decode,       // a JSON field that did not decode
};

// The inventory's case for a command's failure; the backup-only cases never
// come from a command and count as `io`.
DockerInventoryError inventoryError(BackupError error);

std::string_view toString(DockerInventoryError error);

}  // namespace quarvel
