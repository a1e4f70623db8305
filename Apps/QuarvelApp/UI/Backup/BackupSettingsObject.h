#pragma once

#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>

#include "QuarvelBackup/BackupSettings.h"

namespace quarvel {

// The backup settings as a Qt object, so that views follow their changes.
// Main thread only, like the settings themselves.
class BackupSettingsObject : public QObject {
  Q_OBJECT

 public:
  explicit BackupSettingsObject(std::shared_ptr<PreferenceStore> defaults,
                                QObject* parent = nullptr);
  ~BackupSettingsObject() override;

  // The one instance of the process, on the app's preference file, made on
  // first use and kept until the process ends.
  static BackupSettingsObject& shared();

  BackupSettings& settings() { return settings_; }
  const BackupSettings& settings() const { return settings_; }
  std::int64_t retentionDays() const { return settings_.retentionDays(); }
  const std::optional<BackupDestinationRecord>& destination() const {
    return settings_.destination();
  }

 signals:
  void retentionDaysChanged();
  void destinationChanged();

 private:
  BackupSettings settings_;
  BackupSettings::ListenerID listener_;
};

}  // namespace quarvel
