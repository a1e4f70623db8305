#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "QuarvelBackup/BackupCancellation.h"
#include "QuarvelBackup/BackupDestinationRecord.h"
#include "QuarvelBackup/BackupDestinationUnavailable.h"
#include "QuarvelBackup/BackupFailure.h"
#include "QuarvelBackup/BackupManifest.h"
#include "QuarvelBackup/BackupResult.h"
#include "QuarvelBackup/BackupVolumePolicy.h"
#include "QuarvelEngine/LocationContext.h"
#include "QuarvelTrash/TrashDemoScope.h"
#include "QuarvelTrash/TrashReviewPlan.h"
#include "QuarvelTrash/TrashReviewSwitches.h"
#include "UI/Backup/BackupRunError.h"
#include "UI/Shell/BusySheet.h"

class QPushButton;

namespace quarvel {

class BackupSettingsObject;

// The engine and the outside world, each replaceable by a test. Every
// empty member is the production one.
struct BackupViewServices {
  // The modal folder dialog: one folder, or none when cancelled.
  std::function<std::optional<QString>(QWidget* parent, bool english)> chooseFolder;
  // The drive probe handed to the engine; empty inspects the real drive.
  BackupVolumeProbe probe;
  std::function<std::expected<std::string, BackupCause>(const BackupDestinationRecord&)> resolve;
  std::function<std::expected<BackupResult, BackupOperationError>(
      const TrashReviewPlan&, const std::string& destination, const BackupCancellation&,
      std::int64_t retentionDays)>
      create;
  std::function<std::expected<BackupResult, BackupOperationError>(
      const std::string& backup, const TrashDemoScope& target, const BackupCancellation&,
      bool originalLocation)>
      restore;
  std::function<std::expected<BackupManifest, BackupLoadError>(const std::string& folder)> load;
  // Where a review may act, and which user's folders: read by the
  // restore destination rule and the check of a picked folder.
  std::optional<TrashReviewSwitches> switches;  // none: this build's
  std::optional<LocationContext> context;       // none: the process's user
  // Shows an item selected in the file manager, in a task; false when it
  // failed its check. None: the desktop's file manager.
  std::function<bool(const std::string& path)> reveal;
  // The settings panel of the nested sheet.
  std::function<QWidget*(bool english, BackupSettingsObject& settings, QWidget* parent)>
      makePreferences;
  // Settings to read; null: the process-wide ones.
  BackupSettingsObject* settings = nullptr;
};

// The sheet that copies a reviewed selection to the configured backup
// folder and verifies the copy (with a plan), or restores a chosen backup
// (without one) into its recorded folder or into a new folder of another
// allowed place. Originals are never touched; the engine runs on a worker
// thread with a stop flag of its own for each run, and the sheet cannot be
// closed while it runs.
class BackupView : public BusySheet {
  Q_OBJECT

 public:
  // How a run ends badly: the configured folder could not be resolved, or
  // the engine stopped.
  using RunError = BackupRunError;

  using Services = BackupViewServices;

  static constexpr int sheetWidth = 660;
  static constexpr int sheetHeight = 620;
  // How long a chosen folder may take to be read. One on a file system that
  // stopped answering counts as refused after it, and its late answer is
  // dropped.
  static constexpr std::chrono::seconds readGrace{10};

  // Without a plan the sheet restores.
  BackupView(std::optional<TrashReviewPlan> plan, bool english, QWidget* parent = nullptr,
             Services services = {});
  ~BackupView() override;

  // The text shown for a failed run: the unavailable folder on the error
  // itself, lack of space and an unverifiable drive on the cause, anything
  // else the general text.
  static QString failureText(const RunError& error, bool english);

  bool restoreMode() const { return !plan_.has_value(); }
  bool busy() const override { return busy_; }
  // A chosen backup or destination is being read; the sheet waits for it
  // with its controls off, and may still be closed.
  bool reading() const { return reading_ != nullptr; }
  const QString& message() const { return message_; }
  const std::optional<std::string>& backup() const { return backup_; }
  const std::optional<BackupManifest>& manifest() const { return manifest_; }
  const std::optional<TrashDemoScope>& target() const { return target_; }
  bool confirmed() const { return confirmed_; }
  bool differentFolder() const { return differentFolder_; }
  const std::optional<std::string>& result() const { return result_; }
  const std::optional<std::string>& failedLocation() const { return failedLocation_; }
  bool settingsShown() const { return settingsSheet_ != nullptr; }
  // Whether the primary button would act now.
  bool canRun() const;

  // The controls' actions, for the sheet's own buttons and for tests.
  void run();
  void chooseBackup();
  // The same for a backup folder the caller names, without the dialog.
  void chooseBackupFolder(const std::string& folder);
  void chooseRestoreTarget();
  void setConfirmed(bool on);
  void setDifferentFolder(bool on);
  void showSettings();
  void cancelRun();

 private:
  void rebuild();
  // What a read of a chosen folder found: the loaded backup or its refusal,
  // and the destination worked out for it.
  struct FolderReading {
    bool refused = false;
    std::optional<BackupManifest> manifest;
    std::optional<TrashDemoScope> target;
  };
  // Reads off the main thread; `apply` gets the answer, or none after
  // readGrace. A newer read drops the answer of an older one.
  void read(std::function<FolderReading()> work,
            std::function<void(std::optional<FolderReading>)> apply);
  void finishReading(const std::shared_ptr<int>& read, std::optional<FolderReading> answer);
  void setOriginalTarget();
  void showOriginalTarget(std::optional<TrashDemoScope> target);
  void differentFolderChanged();
  void destinationChanged();
  void finish(std::expected<BackupResult, RunError> outcome);
  QString text(const char* spanish, const char* english) const;
  // Makes `button` show `folder` in the file manager, or say that it is no
  // longer there.
  void showInFileManager(QPushButton* button, const std::string& folder);

  std::optional<TrashReviewPlan> plan_;
  bool english_;
  Services services_;
  BackupSettingsObject& settings_;
  std::optional<std::string> lastPath_;

  std::optional<std::string> backup_;
  std::optional<BackupManifest> manifest_;
  std::optional<TrashDemoScope> target_;
  bool confirmed_ = false;
  bool differentFolder_ = false;
  std::map<std::string, std::string> recoveredNames_;
  bool busy_ = false;
  QString counter_;
  QString message_;
  std::optional<std::string> result_;
  std::optional<std::string> failedLocation_;
  bool backupRetired_ = false;
  std::optional<std::string> retainedBackup_;
  std::shared_ptr<BackupCancellation> cancellation_ = std::make_shared<BackupCancellation>();
  // The read being awaited, named by its identity, and what its answer does.
  std::shared_ptr<int> reading_;
  std::function<void(std::optional<FolderReading>)> applyReading_;

  int scrollPosition_ = 0;
  QPointer<QDialog> settingsSheet_;
};

}  // namespace quarvel
