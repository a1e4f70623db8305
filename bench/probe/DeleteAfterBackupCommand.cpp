#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BackupProbe.h"
#include "DriveTable.h"
#include "ProbeCommand.h"
#include "ProbeLocations.h"
#include "ProbeSteps.h"
#include "QuarvelBackup/PermanentRemoval.h"
#include "TrashProbe.h"

// quarvel-probe delete-after-backup: the review of trash-review, the record
// of <destination> as the preferences panel makes it, then the deletion of
// the ready items after a verified backup, as the delete-with-backup sheet
// runs it. The steps a script may stop at are those of backup creation,
// "reviewed", "delete-verified", the careful capture's and "delete-entry".

namespace quarvel::probe::delete_after_backup {

constexpr const char* usage = probe::backupRunUsage;

int deleteAfterBackup(const std::vector<std::string>& arguments) {
  probe::ProbeSteps steps;
  auto reviewed = probe::reviewBackupRun(arguments, steps, "delete-after-backup");
  if (!reviewed) return reviewed.error();
  auto& [options, retention, drives, root, destination, names] = reviewed->arguments;
  const TrashReviewPlan& plan = reviewed->plan;

  const BackupVolumeProbe volumeProbe =
      drives ? probe::driveTableProbe(std::move(*drives)) : BackupVolumeProbe();
  auto record = BackupDestinationRecord::make(destination, volumeProbe);
  if (!record) return probe::printBackupFailure(BackupOperationError(std::move(record.error())));

  const BackupCancellation cancellation;
  const auto result = PermanentRemoval::execute(plan, *record, retention, cancellation,
                                                probe::userLocations().moveJournal(), volumeProbe,
                                                steps.hook());
  if (!result) return probe::printBackupFailure(result.error());

  nlohmann::ordered_json outcomes = nlohmann::ordered_json::array();
  for (const TrashMoveOutcome& outcome : result->outcomes) {
    nlohmann::ordered_json entry = {{"name", outcome.name},
                                    {"deleted", outcome.moved},
                                    {"recoveryPath", nullptr},
                                    {"receipt", nullptr}};
    putRecovery(entry, outcome);
    outcomes.push_back(std::move(entry));
  }
  return probe::printDocument({{"plan", probe::planJSON(plan)},
                               {"backup", result->backup},
                               {"outcomes", std::move(outcomes)}});
}

const bool registered = registerCommand("delete-after-backup", {usage, deleteAfterBackup});

}  // namespace quarvel::probe::delete_after_backup
