/*
 * Removes one expired backup after rebuilding the state the removal needs. The backup's parent
 * folder becomes a destination record, the record is resolved to a folder, and a scan of that
 * folder must list the backup as expired before removal is approved. Each stage depends on the one
 * before, and a failure at one of them prints its message and ends the run. One moment and one
 * drive probe serve the whole sequence.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "BackupProbe.h"
#include "DriveTable.h"
#include "ProbeMoment.h"
#include "QuarvelBackup/BackupRetention.h"
#include "QuarvelSystem/PathText.h"
#include "TrashProbe.h"

// quarvel-probe backup remove-expired: the backup's folder saved as the
// destination the way the preferences save a chosen folder, listed as the
// expired-backups sheet lists it and, when the backup is among the expired,
// its approved removal.

namespace quarvel::probe::backup_remove_expired {

using probe::printUsage;

constexpr const char* usage = "[--now ISO-8601] [--drive-facts FILE] <backup>";

// Takes the case and domain names from the cause, while the caller chooses the text and the
// location to suit the stage that failed.
int failed(const BackupCause& cause, std::string message, std::optional<std::string> location) {
  return probe::printFailure({std::string(caseOf(cause)), std::move(message),
                              std::string(domainOf(cause)), std::move(location)});
}

// What the preferences say when a chosen folder is not saved.
std::string unsavedMessage(const BackupCause& cause) {
  const std::string kept = "The previous setting is kept.";
  if (const auto* issue = std::get_if<BackupVolumeIssue>(&cause)) {
    return issue->message(true) + " " + kept;
  }
  return "Could not save that destination. Check connection, an ext4, XFS or Btrfs partition of "
         "a physical drive, ownership enabled and "
         "your own folder without links or shared permissions. " +
         kept;
}

int removeExpired(const std::vector<std::string>& arguments) {
  const auto wrong = [](const std::string& why) {
    return printUsage(why + "; usage: quarvel-probe backup remove-expired " + usage);
  };
  auto now = std::chrono::system_clock::now();
  // Stays a default probe unless --drive-facts supplies a table.
  BackupVolumeProbe drives;
  std::size_t next = 0;
  for (; next < arguments.size() && arguments[next].starts_with("--"); ++next) {
    const std::string& option = arguments[next];
    if (option == "--now" && next + 1 < arguments.size()) {
      const auto moment = probe::parseMoment(arguments[++next]);
      if (!moment) return wrong("--now takes an ISO-8601 moment");
      now = *moment;
    } else if (option == "--drive-facts" && next + 1 < arguments.size()) {
      auto table = probe::readDriveTable(arguments[++next]);
      if (!table) return wrong(table.error());
      drives = probe::driveTableProbe(std::move(*table));
    } else {
      return wrong("unknown option " + option);
    }
  }
  if (arguments.size() - next != 1) return wrong("one backup folder");
  // A trailing slash would make the backup its own parent and would spoil the comparison with the
  // listed paths.
  const std::string backup = withoutTrailingSlashes(arguments[next]);
  const auto slash = backup.rfind('/');
  // Refuses relative paths and the root itself, neither of which gives both a parent and a name.
  if (!backup.starts_with('/') || slash == std::string::npos || slash + 1 == backup.size()) {
    return wrong("the backup is an absolute path to a backup folder");
  }
  // For /mnt/b/X the last slash is at 6 and the parent is /mnt/b. For /X it is at 0, where the cut
  // would give an empty text, so the root is named directly.
  const std::string destination = slash == 0 ? "/" : backup.substr(0, slash);

  const auto record = BackupDestinationRecord::make(destination, drives);
  if (!record) return failed(record.error(), unsavedMessage(record.error()), std::nullopt);
  // The scan uses the folder the record resolves to, not the text from the command line.
  const auto folder = record->resolve(drives);
  if (!folder) {
    return failed(folder.error(), "Could not inspect the configured drive. Nothing was deleted.",
                  std::nullopt);
  }
  const auto report = BackupRetention::scan(*folder, now);
  if (!report) {
    return failed(report.error(), "Could not inspect the configured drive. Nothing was deleted.",
                  std::nullopt);
  }
  // Matches the full path as text, so the backup must be written as the scan reports it. The
  // result points into the report, which has to outlive its use in the removal below.
  const auto listed = std::ranges::find(report->expired, backup, &ExpiredBackup::url);
  // A backup that has not expired at the chosen moment ends here, as does a path the scan did not
  // list.
  if (listed == report->expired.end()) {
    return probe::printFailure({"notExpired",
                                "The backup is not among the expired backups of its folder. "
                                "Nothing was deleted.",
                                "probe", std::nullopt});
  }

  const BackupCancellation cancellation;
  // The record and the probe are passed along with the listed entry, so the removal works with the
  // destination it was found under.
  const auto removed = BackupRetention::approveRemoval(*listed, *record, now, cancellation, drives);
  if (!removed) {
    // The message always names a place to inspect: the error's own location when it has one,
    // otherwise the backup. The location field stays empty in the second case.
    const std::string where = locationOf(removed.error()).value_or(listed->url);
    return failed(causeOf(removed.error()),
                  "Could not confirm removal. Inspect the backup or remainder: " + where,
                  locationOf(removed.error()));
  }
  return probe::printDocument({{"removed", listed->url}});
}

const bool registered = registerBackupAction("remove-expired", {usage, removeExpired});

}  // namespace quarvel::probe::backup_remove_expired
