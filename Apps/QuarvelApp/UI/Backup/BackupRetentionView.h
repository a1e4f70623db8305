#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <optional>

#include "QuarvelBackup/BackupRetentionReport.h"
#include "QuarvelBackup/ExpiredBackup.h"
#include "UI/Backup/BackupSheetServices.h"
#include "UI/Shell/BusySheet.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace quarvel {

class BackupSettingsObject;

// The sheet that lists the backups of the configured folder whose retention
// has run out and removes one at a time, each after the user approved it.
// The scan only lists; every removal is checked again on a worker thread
// just before the backup folder is retired. Retired folders the scan found
// are recovered after it, on a worker thread with a progress line of their
// own: a whole one counts as its backup again, any other is listed as an
// interrupted retirement for the user to inspect, never removed. It cannot
// be closed while a scan, a recovery or a removal runs.
class BackupRetentionView : public BusySheet {
  Q_OBJECT

 public:
  static constexpr int sheetWidth = 660;
  static constexpr int sheetHeight = 540;

  // The language is the one given here for as long as the sheet is open.
  explicit BackupRetentionView(bool english, QWidget* parent = nullptr,
                               BackupSheetServices services = {});
  ~BackupRetentionView() override;

  bool english() const { return english_; }
  bool busy() const override { return busy_; }
  // The retired folders the last scan found are being recovered.
  bool recovering() const { return recovering_; }
  const QString& message() const { return message_; }
  const std::optional<BackupRetentionReport>& report() const { return report_; }
  // The approval alert while it is shown.
  QMessageBox* approvalAlert() const { return alert_; }

  // Scans the configured folder on a worker thread, unless a scan or a
  // removal runs. Returns at once.
  void reload();
  // Asks whether to delete one listed backup; nothing is deleted unless the
  // user picks the destructive answer.
  void reviewRemoval(const ExpiredBackup& backup);
  // The approved removal of one listed backup, on a worker thread. Returns
  // at once.
  void remove(const ExpiredBackup& backup);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();
  void setBusy(bool busy);
  QWidget* row(const ExpiredBackup& backup);
  QWidget* interruptedRow(const RetiredBackup& retired);
  // Recovers the retired folders of `report_` on a worker thread; the sheet
  // stays busy until it ends.
  void recover();
  void showRecoveryProgress(std::int64_t done, std::int64_t total);
  QString text(const char* spanish, const char* english) const;

  bool english_;
  BackupSheetServices services_;
  BackupSettingsObject& settings_;
  std::optional<BackupRetentionReport> report_;
  bool busy_ = false;
  QString message_;
  bool shownOnce_ = false;
  bool recovering_ = false;

  QWidget* content_ = nullptr;
  QVBoxLayout* list_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* recoveryProgress_ = nullptr;
  QWidget* buttons_ = nullptr;
  QPointer<QMessageBox> alert_;
};

}  // namespace quarvel
