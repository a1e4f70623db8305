#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <expected>
#include <optional>

#include "QuarvelBackup/BackupDestinationRecord.h"
#include "UI/Backup/BackupSheetServices.h"
#include "UI/Shell/ModulePresentation.h"

class QLabel;
class QPushButton;
class QProgressBar;
class QSpinBox;
class QVBoxLayout;

namespace quarvel {

class BackupRetentionView;
class BackupSettingsObject;
class DisclosureGroup;

// The panel where the user chooses, changes or clears the backup folder,
// sets how long new backups last and opens the expired-backups sheet. Trash
// stays the default clean-up destination: the backup controls sit in a
// collapsed, optional group. A chosen folder is checked off the main thread
// and saved only when it passed; a refusal keeps the previous setting.
//
// Inside a host that hands it a module presentation it fills the page and
// reports itself busy while a folder is checked or the sheet is open;
// elsewhere it is 590 wide and reports nothing.
class BackupPreferencesView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int standaloneWidth = 590;
  static constexpr int minimumRetentionDays = 90;
  static constexpr int maximumRetentionDays = 3650;
  static constexpr int retentionStep = 30;

  // The shared settings, in the language the app's language setting
  // resolves to when the panel is made.
  explicit BackupPreferencesView(QWidget* parent = nullptr);
  // Callers pass the shared settings; tests pass their own.
  BackupPreferencesView(bool english, BackupSettingsObject& settings, QWidget* parent = nullptr,
                        BackupSheetServices services = {});
  ~BackupPreferencesView() override;

  bool english() const { return english_; }
  bool busy() const { return busy_; }
  const QString& message() const { return message_; }
  // The expired-backups sheet while it is shown.
  BackupRetentionView* retentionSheet() const { return retention_; }

  // Runs the folder dialog; a picked folder is checked on a worker thread
  // and saved when the check ends. Returns when the dialog closes.
  void choose();
  // Forgets the destination; no folder or backup is touched.
  void clearDestination();
  // Presents the expired-backups sheet.
  void reviewExpiredBackups();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void build();
  void refresh();
  void setBusy(bool busy);
  void finishChoice(std::expected<BackupDestinationRecord, BackupDestinationRefusal> result);
  void setMessage(const QString& message);
  void reportCombinedBusy();
  void findHost();
  void storeRetention(int days);
  QString text(const char* spanish, const char* english) const;

  bool english_;
  BackupSettingsObject& settings_;
  BackupSheetServices services_;
  std::optional<ModulePresentation> presentation_;
  bool busy_ = false;
  bool reportedBusy_ = false;
  QString message_;
  QPointer<BackupRetentionView> retention_;

  DisclosureGroup* disclosure_ = nullptr;
  QLabel* path_ = nullptr;
  QLabel* pathCaption_ = nullptr;
  QWidget* unset_ = nullptr;
  QPushButton* chooseButton_ = nullptr;
  QPushButton* clearButton_ = nullptr;
  QSpinBox* retentionDays_ = nullptr;
  QPushButton* reviewButton_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* messageLabel_ = nullptr;
};

}  // namespace quarvel
