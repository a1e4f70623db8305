#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "QuarvelBackup/BackupError.h"
#include "QuarvelBackup/BackupManifest.h"
#include "QuarvelBackup/BackupVerificationFailure.h"
#include "QuarvelBackup/BackupVolumeIssue.h"
#include "QuarvelBackup/BookmarkResolutionError.h"
#include "QuarvelTrash/MoveJournal.h"
#include "QuarvelTrash/TrashReviewFailure.h"
#include "QuarvelTrash/TrashSafetyError.h"

namespace quarvel {

// The error that stopped a backup operation: the engine's own, or one passed
// on unchanged from the scope check, a snapshot, the drive probe, a check of
// a tree against its manifest, the decoding of a manifest, the reading
// back of a saved destination or the move journal's refusal to record a
// deletion.
using BackupCause =
    std::variant<BackupError, TrashSafetyError, TrashReviewFailure, BackupVolumeIssue,
                 BackupVerificationFailure, ManifestDecodingError, BookmarkResolutionError,
                 MoveJournalRefusal>;

// A failure to load a backup as a cause.
BackupCause causeOfLoad(const BackupLoadError& error);

// A failure once an operation's working folder exists: that folder stays on
// the drive with whatever was already in it, and `location` names it so that
// the user can inspect it.
struct BackupFailure {
  BackupCause cause;
  std::string location;

  bool operator==(const BackupFailure&) const = default;
};

// What creation and restore stop with: the cause bare while nothing has been
// written, a BackupFailure afterwards.
using BackupOperationError = std::variant<BackupCause, BackupFailure>;

// The cause, bare or wrapped.
const BackupCause& causeOf(const BackupOperationError& error);

// The folder a wrapped failure names; none for a bare one.
std::optional<std::string> locationOf(const BackupOperationError& error);

// The engine's own case of a cause; none for an error passed on.
std::optional<BackupError> backupErrorOf(const BackupCause& cause);

// The type and case of a cause, for diagnostics ("BackupError", "changed");
// never shown to the user.
std::string_view domainOf(const BackupCause& cause);
std::string_view caseOf(const BackupCause& cause);

}  // namespace quarvel
