/*
 * Counts expired backups on a pool thread and publishes the number on the main thread. check()
 * filters calls by busy_ and lastCheck_, and the worker uses only copies of its inputs. Its result
 * is queued through the application object, because the monitor may be gone by then.
 */
#include "UI/Backup/BackupRetentionMonitor.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include "QuarvelBackup/BackupRetention.h"

namespace quarvel {

BackupRetentionMonitor::BackupRetentionMonitor(BackupVolumeProbe probe, QObject* parent)
    : QObject(parent), probe_(std::move(probe)) {}

void BackupRetentionMonitor::check(const BackupSettings& settings,
                                   std::chrono::system_clock::time_point now) {
  if (busy_) return;
  // With a last check at 10:00, 10:59 is skipped while 11:00 and 09:30 both run.
  if (lastCheck_ && now >= *lastCheck_ && now - *lastCheck_ < interval) return;
  const auto& destination = settings.destination();
  if (!destination) {
    setExpiredCount(0);
    return;
  }
  busy_ = true;
  lastCheck_ = now;
  QPointer<BackupRetentionMonitor> monitor(this);
  QThreadPool::globalInstance()->start([monitor, record = *destination, now, probe = probe_] {
    int count = 0;
    if (const auto folder = record.resolve(probe)) {
      if (auto report = BackupRetention::scan(*folder, now)) {
        // A retired backup a crash left whole counts again once it is back.
        BackupRetention::recover(*report, now);
        count = static_cast<int>(report->expired.size());
      }
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [monitor, count] {
          if (!monitor) return;
          monitor->setExpiredCount(count);
          // Cleared after the count is published, so a directly connected slot that calls check()
          // returns at once.
          monitor->busy_ = false;
        },
        Qt::QueuedConnection);
  });
}

void BackupRetentionMonitor::setExpiredCount(int count) {
  if (count == expiredCount_) return;
  expiredCount_ = count;
  emit expiredCountChanged(count);
}

}  // namespace quarvel
