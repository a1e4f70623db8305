#pragma once

#include <string_view>

namespace quarvel {

// The failures of the backup engine and of the other careful file and command
// operations built on its trusted folders. It carries no text: each screen
// turns a case into its own message.
enum class BackupError {
  volume,       // the backup drive is unsuitable or could not be identified
  destination,  // a folder is not a trusted place to work
  changed,      // something differs from what was reviewed, or a copy reads back differently
  unsupported,  // data the engine does not copy (access-control entries, special files, ...)
  space,        // not enough free space
  invalid,      // a backup or a relative path is not well-formed
  conflict,     // a name that must be new already exists
  cancelled,    // the user asked to stop
  io,           // a system call failed
};

// The case's name, for test output and diagnostics; never shown to the user.
std::string_view toString(BackupError error);

}  // namespace quarvel
