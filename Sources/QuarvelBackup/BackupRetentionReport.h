#pragma once

#include <cstdint>
#include <vector>

#include "QuarvelBackup/ExpiredBackup.h"
#include "QuarvelBackup/RetiredBackup.h"

namespace quarvel {

// What one expiry scan found.
struct BackupRetentionReport {
  std::vector<ExpiredBackup> expired;  // earliest expiry first
  std::int64_t completeCount = 0;      // examined entries that were whole, valid backups
  std::int64_t skipped = 0;            // examined entries that were not
  bool limited = false;                // stopped at the entry or time limit
  // Every ".Quarvel-Backup-retired-" folder examined, in the order the
  // folder lists them; the recovery sets their states. Each counts in
  // `skipped`, until the recovery finds it whole and counts it as a backup.
  std::vector<RetiredBackup> retired;

  bool operator==(const BackupRetentionReport&) const = default;
};

}  // namespace quarvel
