#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <string_view>

#include "QuarvelBackup/BackupCancellation.h"
#include "QuarvelBackup/BackupDestinationRecord.h"
#include "QuarvelBackup/BackupEngine.h"
#include "QuarvelBackup/BackupError.h"
#include "QuarvelBackup/BackupFailure.h"
#include "QuarvelBackup/BackupRetentionReport.h"
#include "QuarvelBackup/ExpiredBackup.h"
#include "QuarvelSystem/FileSafetyCalls.h"

namespace quarvel {

// Finding the backups whose retention period has run out, and removing one
// the user approved. Reaching the date never deletes anything by itself.
// Without state; both operations are synchronous file-system work for a
// background thread.
struct BackupRetention {
  static constexpr std::size_t mostEntries = 1000;
  static constexpr std::chrono::seconds longestScan{5};
  static constexpr double secondsPerDay = 86400;

  // The uptime clock the scan's time limit is measured on.
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Lists the finished backups directly in the resolved `destination` that
  // are expired at `now`: at most 1,000 entries examined and none after 5 s
  // of `uptime` (an empty clock is the steady clock). A hidden retired
  // folder is listed in `retired`, for `recover`, wherever the listing puts
  // it: past the budget the rest of the folder is still read for retired
  // names alone (a listing that fails there ends that pass, not the scan),
  // and counted as skipped. Every other entry that is not a whole backup
  // with a usable retention is counted as skipped too. The trusted folder
  // check's error passes through; a failed listing is `io`.
  static std::expected<BackupRetentionReport, BackupError> scan(
      std::string_view destination, std::chrono::system_clock::time_point now,
      const Clock& uptime = {}, const FileSafetyCalls& calls = FileSafetyCalls::system());

  // Runs after a scan, outside its limits, since it reads every byte of
  // each retired folder it found. For each one whose lock it takes at once
  // (held while it acts; a running retirement holds it and is left alone):
  // when the folder is whole (its manifest loads and the whole-backup check
  // passes) its deletion never began, and it is renamed back to
  // "Quarvel-Backup-" + its id, exclusively, only while the retired name
  // still holds it, and the destination flushed; when that name is taken it
  // stays, and counts, as that backup under its retired name. Either way it
  // then counts in the report as any backup does, no longer as skipped. Any other state is
  // `interrupted`, with the bytes of what it still holds; nothing removes
  // it. A folder gone since the scan leaves the list. `progress` is called
  // with the folders done and in all before each one and at the end. Step
  // for tests: "recover-locked" once a folder's lock is held.
  static void recover(BackupRetentionReport& report, std::chrono::system_clock::time_point now,
                      const BackupEngine::Progress& progress = {},
                      const BackupEngine::StepHook& hook = {},
                      const FileSafetyCalls& calls = FileSafetyCalls::system());

  // Deletes one listed backup after checking again, in order: the
  // destination resolves (its error passes through), the backup lies
  // directly in it, it loads to exactly the listed manifest, it is still
  // expired at `now` (`changed` otherwise; `invalid` for an unusable
  // retention); then BackupRetirement::removeApproved, whose BackupFailure
  // passes through. Nothing is deleted before that last step.
  static std::expected<void, BackupOperationError> approveRemoval(
      const ExpiredBackup& backup, const BackupDestinationRecord& destination,
      std::chrono::system_clock::time_point now, const BackupCancellation& cancellation,
      const BackupVolumeProbe& probe = {}, const BackupEngine::StepHook& hook = {},
      const FileSafetyCalls& calls = FileSafetyCalls::system());
};

}  // namespace quarvel
