#pragma once

#include <QWidget>

#include <map>
#include <optional>
#include <string>

namespace quarvel {

// A run that completed and verified: the finished folder, the names a
// restore had to change, whether the restored backup was retired or what
// is left of it, and the ways to show them in the file manager.
class BackupResultBlock : public QWidget {
  Q_OBJECT

 public:
  struct Outcome {
    const std::string& folder;
    const std::map<std::string, std::string>& recoveredNames;
    bool backupRetired;
    const std::optional<std::string>& retainedBackup;
  };

  BackupResultBlock(const Outcome& outcome, bool english, QWidget* parent = nullptr);

 signals:
  // A Show button was pressed for `folder`.
  void showRequested(const std::string& folder);
};

}  // namespace quarvel
