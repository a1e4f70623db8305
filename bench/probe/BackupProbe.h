#pragma once

#include <string>

#include "ProbeCommand.h"
#include "QuarvelFileSafety/BackupFailure.h"

// `quarvel-probe backup <action> ...`: one subcommand for the backup engine,
// whose actions register themselves here as the subcommands do.
namespace quarvel::probe {

bool registerBackupAction(const std::string& name, ProbeCommand action);

// What the backup and restore sheet shows for a failed run.
std::string backupSheetMessage(const BackupCause& cause);

// A failed backup operation as the probe prints it: its case, the sheet's
// message, the error type and the folder it names.
int printBackupFailure(const BackupOperationError& error);

}  // namespace quarvel::probe
