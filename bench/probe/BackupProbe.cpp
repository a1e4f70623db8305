#include "BackupProbe.h"

#include <map>
#include <vector>

#include "TrashProbe.h"

namespace quarvel::probe {
namespace {

std::map<std::string, ProbeCommand>& actions() {
  static std::map<std::string, ProbeCommand> table;
  return table;
}

std::string usageText() {
  std::string text;
  for (const auto& [name, action] : actions()) {
    if (!text.empty()) text += " | ";
    text += name + " " + action.usage;
  }
  return text;
}

int backup(const std::vector<std::string>& arguments) {
  const auto found = arguments.empty() ? actions().end() : actions().find(arguments.front());
  if (found == actions().end()) return printUsage("usage: quarvel-probe backup " + usageText());
  return found->second.run(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
}

// The usage line is made when it is asked for, once every action has
// registered.
const bool registered = registerCommand("backup", {"<action> ...", backup});

}  // namespace

bool registerBackupAction(const std::string& name, ProbeCommand action) {
  actions().emplace(name, std::move(action));
  return true;
}

std::string backupSheetMessage(const BackupCause& cause) {
  if (const auto* issue = std::get_if<BackupVolumeIssue>(&cause)) return issue->message(true);
  switch (backupErrorOf(cause).value_or(BackupError::io)) {
    case BackupError::space:
      return "Insufficient space for the copy and safety margin. Originals unchanged.";
    case BackupError::volume:
      return "Could not verify a compatible external drive or separate partition with ownership "
             "enabled. Originals unchanged.";
    default:
      return "Operation did not complete: cancellation, changes, special permissions, "
             "disconnection or unsupported data. Originals and existing files were not deleted. "
             "If an original-location restore was interrupted, some items may already be "
             "recovered; the incomplete folder retains the name journal. If a "
             ".Quarvel-Backup-incomplete- or .Quarvel-Restore-incomplete- folder was created, keep "
             "it for inspection; it is not a verified backup. Finder shows hidden items with ⌘⇧.";
  }
}

int printBackupFailure(const BackupOperationError& error) {
  const BackupCause& cause = causeOf(error);
  return printFailure({std::string(caseOf(cause)), backupSheetMessage(cause),
                       std::string(domainOf(cause)), locationOf(error)});
}

}  // namespace quarvel::probe
