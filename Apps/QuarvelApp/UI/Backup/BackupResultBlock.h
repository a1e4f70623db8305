#pragma once

#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>

class QPushButton;

namespace quarvel {

// A run that completed and verified: the finished folder, the names a
// restore had to change, whether the restored backup was retired or what
// is left of it, and the ways to show them in the file manager.
class BackupResultBlock : public QWidget {
 public:
  struct Outcome {
    const std::string& folder;
    const std::map<std::string, std::string>& recoveredNames;
    bool backupRetired;
    const std::optional<std::string>& retainedBackup;
  };

  // Makes a Show button show a folder in the file manager.
  using Reveal = std::function<void(QPushButton* button, const std::string& folder)>;

  BackupResultBlock(const Outcome& outcome, bool english, const Reveal& reveal,
                    QWidget* parent = nullptr);
};

}  // namespace quarvel
