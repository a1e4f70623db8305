#pragma once

#include <QString>

#include <variant>

#include "QuarvelBackup/BackupDestinationUnavailable.h"
#include "QuarvelBackup/BackupFailure.h"

namespace quarvel {

// How a backup or restore run ends badly: the configured folder could not
// be resolved, or the engine stopped.
using BackupRunError = std::variant<BackupDestinationUnavailable, BackupOperationError>;

// The text shown for a failed run: the unavailable folder on the error
// itself, lack of space and an unverifiable drive on the cause, anything
// else the general text.
QString backupFailureText(const BackupRunError& error, bool english);

}  // namespace quarvel
