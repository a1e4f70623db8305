#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "DriveTable.h"
#include "ProbeCommand.h"
#include "ProbeSteps.h"
#include "QuarvelBackup/BackupFailure.h"
#include "QuarvelTrash/TrashAdvancedOptions.h"
#include "QuarvelTrash/TrashReviewPlan.h"

// `quarvel-probe backup <action> ...`: one subcommand for the backup engine,
// whose actions register themselves here as the subcommands do.
namespace quarvel::probe {

bool registerBackupAction(const std::string& name, ProbeCommand action);

// What the backup and restore sheet shows for a failed run.
std::string backupSheetMessage(const BackupCause& cause);

// A failed backup operation as the probe prints it: its case, the sheet's
// message, the error type and the folder it names.
int printBackupFailure(const BackupOperationError& error);

// What a run that backs up a reviewed pick is given:
//   [--retention DAYS] [--drive-facts FILE] [--project-items] [--shared-write]
//   [--kill-at STEP[@N]] [--wait-at STEP[@N] FILE] <root> <destination> <name>...
struct BackupRunArguments {
  TrashAdvancedOptions options;
  std::int64_t retention = 90;
  std::optional<DriveTable> drives;
  std::string root;
  std::string destination;
  std::vector<std::string> names;
};
inline constexpr const char* backupRunUsage =
    "[--retention DAYS] [--drive-facts FILE] [--project-items] [--shared-write] "
    "[--kill-at STEP[@N]] [--wait-at STEP[@N] FILE] <root> <destination> <name>...";

// The arguments, the step options going to `steps`; an error text when they
// are malformed.
std::expected<BackupRunArguments, std::string> takeBackupRunArguments(
    const std::vector<std::string>& arguments, ProbeSteps& steps);

// A run's arguments and the review of its pick, with the step "reviewed"
// reached. When either fails, the answer is printed and its exit status is
// the error; `command` names the subcommand in the usage text.
struct ReviewedBackupRun {
  BackupRunArguments arguments;
  TrashReviewPlan plan;
};
std::expected<ReviewedBackupRun, int> reviewBackupRun(const std::vector<std::string>& arguments,
                                                      ProbeSteps& steps,
                                                      const std::string& command);

}  // namespace quarvel::probe
