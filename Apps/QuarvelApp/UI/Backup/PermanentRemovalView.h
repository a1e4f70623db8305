#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "QuarvelBackup/BackupCancellation.h"
#include "QuarvelBackup/BackupDestinationRecord.h"
#include "QuarvelBackup/BackupFailure.h"
#include "QuarvelBackup/BackupVolumePolicy.h"
#include "QuarvelBackup/PermanentRemovalResult.h"
#include "QuarvelTrash/TrashReviewPlan.h"
#include "UI/Shell/BusySheet.h"

namespace quarvel {

class BackupSettingsObject;

// Every empty member is the production one.
struct PermanentRemovalViewServices {
  // The deletion after a verified backup, on a worker thread.
  std::function<std::expected<PermanentRemovalResult, BackupOperationError>(
      const TrashReviewPlan&, const BackupDestinationRecord&, std::int64_t retentionDays,
      const BackupCancellation&)>
      execute;
  // The drive probe handed to the production deletion; empty inspects
  // the real drives.
  BackupVolumeProbe probe;
  // Shows an item selected in the file manager, in a task; false when it
  // failed its check. None: the desktop's file manager.
  std::function<bool(const std::string& path)> reveal;
  // Settings to read; null: the process-wide ones.
  BackupSettingsObject* settings = nullptr;
};

// The sheet that deletes a reviewed selection outright, without the Trash,
// once a backup of it has been made and verified in the configured backup
// folder. It asks for two separate confirmations, runs the deletion on a
// worker thread, then lists what became of each item and where the backup
// is. One sheet deletes at most once; it cannot be closed while it works.
class PermanentRemovalView : public BusySheet {
  Q_OBJECT

 public:
  using Services = PermanentRemovalViewServices;

  static constexpr int sheetWidth = 660;
  static constexpr int sheetHeight = 620;

  // `onAttempt` runs on the main thread after every attempt, whatever its
  // outcome.
  PermanentRemovalView(TrashReviewPlan plan, bool english, std::function<void()> onAttempt,
                       QWidget* parent = nullptr, Services services = {});
  ~PermanentRemovalView() override;

  // The destructive button's rule.
  static bool deleteAllowed(bool busy, bool enabled, bool confirmed, bool destinationSet,
                            std::size_t readyItems);
  // The text of a failed run: a fixed sentence, then the folder a wrapped
  // failure names.
  static QString failureText(const BackupOperationError& error, bool english);

  bool busy() const override { return busy_; }
  bool deletionEnabled() const { return enabled_; }
  bool confirmed() const { return confirmed_; }
  const std::optional<PermanentRemovalResult>& result() const { return result_; }
  const QString& message() const { return message_; }

  void setDeletionEnabled(bool on);
  void setConfirmed(bool on);
  void run();

 private:
  void rebuild();
  void finish(std::expected<PermanentRemovalResult, BackupOperationError> outcome);
  QString text(const char* spanish, const char* english) const;

  TrashReviewPlan plan_;
  bool english_;
  std::function<void()> onAttempt_;
  Services services_;
  BackupSettingsObject& settings_;
  bool enabled_ = false;
  bool confirmed_ = false;
  bool busy_ = false;
  std::optional<PermanentRemovalResult> result_;
  QString message_;
};

}  // namespace quarvel
