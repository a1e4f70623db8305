/*
 * Forwards the change callbacks of BackupSettings as Qt signals through one listener held for the
 * object's whole life.
 */
#include "UI/Backup/BackupSettingsObject.h"

#include "Platform/SettingsPreferenceStore.h"

namespace quarvel {

BackupSettingsObject::BackupSettingsObject(std::shared_ptr<PreferenceStore> defaults,
                                           QObject* parent)
    : QObject(parent), settings_(std::move(defaults)) {
  listener_ = settings_.addListener([this](BackupSettings::Change change) {
    // A change other than retentionDays is announced as a destination change.
    if (change == BackupSettings::Change::retentionDays) {
      emit retentionDaysChanged();
    } else {
      emit destinationChanged();
    }
  });
}

BackupSettingsObject::~BackupSettingsObject() {
  // The listener captures `this`, so it must be gone before the object is.
  settings_.removeListener(listener_);
}

BackupSettingsObject& BackupSettingsObject::shared() {
  // Never destroyed: sheets and the window may still hold it while the
  // process ends.
  static auto* const instance = new BackupSettingsObject(
      std::make_shared<SettingsPreferenceStore>(SettingsPreferenceStore::defaultFilePath()));
  return *instance;
}

}  // namespace quarvel
