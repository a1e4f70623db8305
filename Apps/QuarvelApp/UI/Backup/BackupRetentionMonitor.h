#pragma once

#include <QObject>

#include <chrono>
#include <optional>

#include "QuarvelBackup/BackupSettings.h"
#include "QuarvelBackup/BackupVolumePolicy.h"

namespace quarvel {

// How many backups in the configured folder have passed their retention,
// for the main window. It only counts: the scan runs at most once an hour,
// off the main thread, and every failure counts as 0. Main thread only.
class BackupRetentionMonitor : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::seconds interval{3600};

  // `probe` identifies the destination's drive when it is resolved; empty
  // inspects the real drive.
  explicit BackupRetentionMonitor(BackupVolumeProbe probe = {}, QObject* parent = nullptr);

  int expiredCount() const { return expiredCount_; }
  bool busy() const { return busy_; }
  // When the last check started; none before the first.
  std::optional<std::chrono::system_clock::time_point> lastCheck() const { return lastCheck_; }

  // Returns at once. Ignored while a check runs and within an hour of the
  // last one started, unless `now` is earlier than it (the clock went back).
  // Without a destination the count becomes 0 and the next call checks
  // again; otherwise the destination is resolved and scanned on a worker
  // thread, the retired folders the scan found are recovered there, and the
  // count of expired backups published when it ends.
  void check(const BackupSettings& settings, std::chrono::system_clock::time_point now);

 signals:
  void expiredCountChanged(int count);

 private:
  void setExpiredCount(int count);

  BackupVolumeProbe probe_;
  int expiredCount_ = 0;
  bool busy_ = false;
  std::optional<std::chrono::system_clock::time_point> lastCheck_;
};

}  // namespace quarvel
