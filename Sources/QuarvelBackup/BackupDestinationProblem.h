#pragma once

#include <optional>
#include <string_view>

#include "QuarvelBackup/BackupFailure.h"

namespace quarvel {

// What the check of a chosen backup folder found wrong, so that the refusal
// can name it. Carries no text: the panel words each case.
enum class BackupDestinationProblem {
  notFound,              // the folder, or one on its path, is not there (drive not connected)
  linkOnPath,            // a symbolic link somewhere in the path
  noPermission,          // the user may not reach the folder or write in it
  notLocal,              // on a network or user-space file system
  notPhysicalPartition,  // not a partition of a physical disk, or not identified as one
  fileSystem,            // a file system other than ext4, XFS and Btrfs
  readOnly,              // the drive or its mount is read-only
  ownershipDisabled,     // the file system keeps no owners
  sameDriveAsHome,       // the home folder's volume or partition
  notOwned,              // the folder belongs to another user
  sharedWrite,           // its group or others may write in it
  locked,                // immutable or append-only
  accessControl,         // it carries access-control entries
  unknown,               // a check failed in a way none of the above tells
};

// A refused choice: the cause as the engine reports it everywhere, and what
// the check found.
struct BackupDestinationRefusal {
  BackupCause cause;
  BackupDestinationProblem problem = BackupDestinationProblem::unknown;

  bool operator==(const BackupDestinationRefusal&) const = default;
};

// What opening a path without links failed on, from its errno: notFound,
// linkOnPath or noPermission; none for any other error.
std::optional<BackupDestinationProblem> problemOfOpening(int error);

// The case's name, for test output and diagnostics; never shown to the user.
std::string_view toString(BackupDestinationProblem problem);

}  // namespace quarvel
