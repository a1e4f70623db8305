#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "QuarvelBackup/BackupVolumePolicy.h"

class QWidget;

namespace quarvel {

class BackupSettingsObject;

// What the backup preferences and the expired-backups sheet take from the
// outside world. Every empty member stands for the production one, so tests
// run the real views on fakes.
struct BackupSheetServices {
  // The modal folder dialog: one folder, or none when the user cancelled.
  using ChooseFolder = std::function<std::optional<QString>(QWidget* parent, bool english)>;
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  ChooseFolder chooseFolder;  // empty: the platform's folder dialog
  BackupVolumeProbe probe;    // empty: the real drive under the folder
  Clock now;                  // empty: the system clock
  // Shows a folder in the file manager, in a task; false when it could not
  // be asked. Empty: the desktop's file manager, with the sheet's notices.
  std::function<bool(const std::string& path)> reveal;
  // The settings the expired-backups sheet works on; null: the process-wide
  // ones, whatever settings its presenter holds.
  BackupSettingsObject* sharedSettings = nullptr;
  // The home folder a chosen backup folder must not share a drive with;
  // none: the user's own, looked up where the choice is checked.
  std::optional<std::string> home;

  // The folder dialog, the probe and the clock filled with the production
  // ones where empty; `sharedSettings` is left as it is.
  BackupSheetServices completed() const;
};

}  // namespace quarvel
