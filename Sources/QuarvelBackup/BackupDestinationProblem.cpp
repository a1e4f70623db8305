/*
 * Maps the errno of a failed open to a destination problem, and a problem to its fixed name.
 */
#include "QuarvelBackup/BackupDestinationProblem.h"

#include <cerrno>

namespace quarvel {

std::optional<BackupDestinationProblem> problemOfOpening(int error) {
  switch (error) {
    // ENOTDIR can also mean that the last name is a link that was not followed;
    // BackupEngine::trustedDirectory looks for that before it asks here.
    case ENOENT:
    case ENOTDIR: return BackupDestinationProblem::notFound;
    // Refused links report ELOOP (RESOLVE_NO_SYMLINKS, O_NOFOLLOW).
    case ELOOP: return BackupDestinationProblem::linkOnPath;
    case EACCES:
    case EPERM: return BackupDestinationProblem::noPermission;
    // An error such as EIO tells nothing about the path, so the caller chooses;
    // BackupEngine::trustedDirectory makes it unknown.
    default: return std::nullopt;
  }
}

std::string_view toString(BackupDestinationProblem problem) {
  // Without a default label, a compiler that warns about unhandled enumerators can point out a new
  // case that has no name yet.
  switch (problem) {
    case BackupDestinationProblem::notFound: return "notFound";
    case BackupDestinationProblem::linkOnPath: return "linkOnPath";
    case BackupDestinationProblem::noPermission: return "noPermission";
    case BackupDestinationProblem::notLocal: return "notLocal";
    case BackupDestinationProblem::notPhysicalPartition: return "notPhysicalPartition";
    case BackupDestinationProblem::fileSystem: return "fileSystem";
    case BackupDestinationProblem::readOnly: return "readOnly";
    case BackupDestinationProblem::ownershipDisabled: return "ownershipDisabled";
    case BackupDestinationProblem::sameDriveAsHome: return "sameDriveAsHome";
    case BackupDestinationProblem::notOwned: return "notOwned";
    case BackupDestinationProblem::sharedWrite: return "sharedWrite";
    case BackupDestinationProblem::locked: return "locked";
    case BackupDestinationProblem::accessControl: return "accessControl";
    case BackupDestinationProblem::unknown: return "unknown";
  }
  // Reached only by a value outside the enumeration, such as one made by a cast.
  return "unknown";
}

}  // namespace quarvel
