#pragma once

#include <QWidget>

#include <optional>

#include "QuarvelBackup/BackupDestinationRecord.h"
#include "QuarvelTrash/TrashReviewPlan.h"

namespace quarvel {

// What the backup sheet copies and where: the reviewed folder, the eligible
// and blocked items, the drive the copy needs, the configured destination
// (or the call to set one) and the way to the backup settings.
class BackupSelectionBlock : public QWidget {
  Q_OBJECT

 public:
  BackupSelectionBlock(const TrashReviewPlan& plan,
                       const std::optional<BackupDestinationRecord>& destination, bool english,
                       QWidget* parent = nullptr);

 signals:
  // Backup settings… was pressed.
  void settingsRequested();
};

}  // namespace quarvel
