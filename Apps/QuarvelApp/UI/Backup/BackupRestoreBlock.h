#pragma once

#include <QWidget>

#include <optional>
#include <string>

#include "QuarvelBackup/BackupManifest.h"
#include "QuarvelTrash/TrashDemoScope.h"

namespace quarvel {

// What the restore sheet restores and where: the chosen backup with what
// its manifest records, and the destination, which is the recorded folder
// unless Restore to a different folder is on.
class BackupRestoreBlock : public QWidget {
  Q_OBJECT

 public:
  // What the sheet knows so far; each part shows once it holds.
  struct State {
    const std::optional<std::string>& backup;
    const std::optional<BackupManifest>& manifest;
    const std::optional<TrashDemoScope>& target;
    bool differentFolder;
  };

  BackupRestoreBlock(const State& state, bool english, QWidget* parent = nullptr);

 signals:
  void chooseBackupRequested();
  void differentFolderToggled(bool on);
  void changeFolderRequested();
};

}  // namespace quarvel
