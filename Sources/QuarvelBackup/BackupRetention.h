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
  // of `uptime` (an empty clock is the steady clock), each entry that is not
  // a whole backup with a usable retention counted as skipped. The trusted
  // folder check's error passes through; a failed listing is `io`.
  static std::expected<BackupRetentionReport, BackupError> scan(
      std::string_view destination, std::chrono::system_clock::time_point now,
      const Clock& uptime = {}, const FileSafetyCalls& calls = FileSafetyCalls::system());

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
