/*
 * Takes a dialog through a scan, a recovery if the scan found retired folders, and removals the
 * user approves, with the slow work on the global thread pool. Each worker gets copies of its
 * inputs and queues its result through the application object to the main thread, where a QPointer
 * tells whether the sheet still exists. The list is not patched in place: rebuild() makes it anew
 * from report_, message_, busy_ and recovering_, so these must be set before it runs. busy_ covers
 * a scan together with its recovery and keeps a second job from starting.
 */
#include "UI/Backup/BackupRetentionView.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QThreadPool>
#include <QVBoxLayout>

#include <memory>

#include "QuarvelBackup/BackupCancellation.h"
#include "QuarvelBackup/BackupRetention.h"
#include "UI/Backup/BackupSettingsObject.h"
#include "UI/Backup/BackupSheetLabels.h"
#include "UI/Pages/FileManagerReveal.h"
#include "UI/Pages/PlatformFormats.h"
#include "UI/Pages/RevealButton.h"
#include "UI/Shell/BusySheet.h"
#include "UI/Shell/TextStyle.h"

namespace quarvel {

namespace {

using backupSheet::named;
using backupSheet::orange;

// Changes a copy of the label's palette, so its other colours stay as they were, and returns the
// same label so that calls can be nested.
QLabel* inOrange(QLabel* label) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, orange);
  label->setPalette(palette);
  return label;
}

// Paths and sources are bytes of the file system.
QString pathText(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

using ScanResult = std::expected<BackupRetentionReport, BackupCause>;
using RemovalResult = std::expected<void, BackupOperationError>;

}  // namespace

// settings_ is a reference kept for the life of the sheet, so a sharedSettings object passed in
// must outlive it. No scan starts here; the first one waits for showEvent().
BackupRetentionView::BackupRetentionView(bool english, QWidget* parent,
                                         BackupSheetServices services)
    : BusySheet(parent),
      english_(english),
      services_(services.completed()),
      settings_(services.sharedSettings != nullptr ? *services.sharedSettings
                                                   : BackupSettingsObject::shared()) {
  setObjectName(QStringLiteral("backupRetentionSheet"));
  setWindowTitle(text("Respaldos vencidos", "Expired backups"));
  setFixedSize(sheetWidth, sheetHeight);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(14);
  column->addWidget(
      named(makeLabel(text("Respaldos vencidos", "Expired backups"), TextStyle::title2, nullptr),
            "title"));
  column->addWidget(named(
      makeLabel(text("Nada se elimina solo por cumplir su plazo. Revisa cada respaldo y aprueba "
                     "su retirada. Los incompletos o desconocidos se conservan.",
                     "Reaching a deadline never deletes a backup automatically. Review and "
                     "approve each removal. Incomplete or unknown copies are kept."),
                TextStyle::body, nullptr),
      "explanation"));

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("expiredList"));
  scroll->setWidgetResizable(true);
  // Always shown, so the width left for the rows does not shift when the list grows or shrinks.
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* holder = new QWidget;
  // This layout stays for the life of the sheet; rebuild() only swaps the single content widget
  // inside it.
  list_ = new QVBoxLayout(holder);
  // Inside the list's frame, its lines keep clear of the border.
  list_->setContentsMargins(8, 8, 8, 8);
  list_->setSpacing(14);
  list_->setAlignment(Qt::AlignTop);
  scroll->setWidget(holder);
  column->addWidget(scroll, 1);

  progress_ = new QProgressBar;
  progress_->setObjectName(QStringLiteral("progress"));
  // An empty range makes QProgressBar show a moving busy indicator, since a scan or removal
  // reports no total.
  progress_->setRange(0, 0);
  progress_->setTextVisible(false);
  column->addWidget(progress_);
  recoveryProgress_ = named(makeLabel(QString(), TextStyle::caption, nullptr), "recoveryProgress");
  column->addWidget(recoveryProgress_);

  buttons_ = new QWidget;
  auto* bar = new QHBoxLayout(buttons_);
  bar->setContentsMargins(0, 0, 0, 0);
  auto* refresh = new QPushButton(text("Actualizar", "Refresh"));
  refresh->setObjectName(QStringLiteral("refresh"));
  // Keeps Enter from triggering a button by accident, as push buttons in a dialog are otherwise
  // auto-default.
  refresh->setAutoDefault(false);
  connect(refresh, &QPushButton::clicked, this, &BackupRetentionView::reload);
  bar->addWidget(refresh);
  bar->addStretch(1);
  auto* close = new QPushButton(text("Cerrar", "Close"));
  close->setObjectName(QStringLiteral("close"));
  close->setAutoDefault(false);
  connect(close, &QPushButton::clicked, this, &BackupRetentionView::reject);
  bar->addWidget(close);
  column->addWidget(buttons_);


  // Creates the first, empty content and hides both progress lines, because busy_ and recovering_
  // are still false.
  rebuild();
}

BackupRetentionView::~BackupRetentionView() = default;

QString BackupRetentionView::text(const char* spanish, const char* english) const {
  return QString::fromUtf8(english_ ? english : spanish);
}

void BackupRetentionView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, for example when a minimised window
  // returns. Only a show made by the program starts a scan.
  if (!event->spontaneous()) reload();
}

// The flag and the widgets change together here. Code that sets busy_ directly must call rebuild()
// itself or start something that does.
void BackupRetentionView::setBusy(bool busy) {
  busy_ = busy;
  rebuild();
}

// Returns a widget without a parent; adding it to the content layout in rebuild() gives it one,
// and it is destroyed with that content.
QWidget* BackupRetentionView::row(const ExpiredBackup& backup) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("expiredBackup"));
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(0, 8, 0, 8);
  column->setSpacing(6);
  QLabel* source =
      named(makeLabel(pathText(backup.manifest.source), TextStyle::body, nullptr), "source");
  source->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(source);
  // The platform's formats, whatever the sheet's language.
  const PlatformFormats formats = PlatformFormats::system();
  column->addWidget(
      named(makeLabel(QString::fromStdString(formats.locale.longDate(
                          BackupManifest::timeOf(backup.manifest.completedAt), formats.timeZone)),
                      TextStyle::body, nullptr),
            "completedAt"));
  column->addWidget(named(makeLabel(text("Vencimiento", "Expiry") + QStringLiteral(": ") +
                                        QString::fromStdString(formats.locale.abbreviatedDate(
                                            backup.expiresAtTime(), formats.timeZone)),
                                    TextStyle::body, nullptr),
                          "expiresAt"));
  column->addWidget(
      named(makeLabel(QString::fromStdString(formats.locale.fileBytes(backup.bytes())),
                      TextStyle::body, nullptr),
            "bytes"));
  auto* review = new QPushButton(text("Revisar retirada…", "Review removal…"));
  review->setObjectName(QStringLiteral("reviewRemoval"));
  review->setAutoDefault(false);
  // The destructive role: drawn in the warning colour. It deletes nothing.
  BusySheet::destructive(review);
  // Captures the backup by value, because report_ can be replaced by a later scan while a click or
  // an open alert still needs the entry.
  connect(review, &QPushButton::clicked, this, [this, backup] { reviewRemoval(backup); });
  column->addWidget(review, 0, Qt::AlignLeft);
  return row;
}

// A retired folder that no longer is a whole backup: where it is, what it
// holds, and a way to look at it. Nothing here removes it.
QWidget* BackupRetentionView::interruptedRow(const RetiredBackup& retired) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("interruptedRetirement"));
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(0, 8, 0, 8);
  column->setSpacing(6);
  column->addWidget(named(
      inOrange(makeLabel(text("Retirada de respaldo interrumpida", "Interrupted backup removal"),
                         TextStyle::headline, nullptr)),
      "interruptedTitle"));
  column->addWidget(named(
      makeLabel(text("Su eliminación ya había empezado, o su contenido ya no coincide con su "
                     "manifiesto. Esta carpeta oculta se conserva y la app nunca la elimina: "
                     "revísala y decide tú.",
                     "Its deletion had begun, or its contents no longer match its manifest. "
                     "This hidden folder is kept and the app never removes it: inspect it and "
                     "decide yourself."),
                TextStyle::body, nullptr),
      "interruptedNote"));
  QLabel* path = named(makeLabel(pathText(retired.url), TextStyle::caption, nullptr), "path");
  path->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(path);
  const PlatformFormats formats = PlatformFormats::system();
  column->addWidget(named(makeLabel(QString::fromStdString(formats.locale.fileBytes(retired.bytes)),
                                    TextStyle::body, nullptr),
                          "bytes"));
  auto* show = new QPushButton(text("Mostrar en el gestor de archivos", "Show in file manager"));
  show->setObjectName(QStringLiteral("showInFileManager"));
  show->setAutoDefault(false);
  // Keeps its own copy of the path, so the button does not depend on the entry in report_ that
  // this row was built from.
  RevealButton::attach(show, [this, url = retired.url] {
    return std::optional(revealRequest(this, english_, url,
                                       pageRevealService(services_.reveal, RevealTarget::folder)));
  });
  column->addWidget(show, 0, Qt::AlignLeft);
  return row;
}

// Replaces the whole list and then reapplies the enabled and visible states. It must run after
// every change to the fields it reads, as nothing else refreshes the list.
void BackupRetentionView::rebuild() {
  if (content_ != nullptr) {
    // deleteLater() acts only when control is back in the event loop. Hiding the old content first
    // keeps it from showing next to the new one until then, and the delay lets a signal handler of
    // one of its widgets finish.
    content_->hide();
    content_->deleteLater();
  }
  content_ = new QWidget;
  content_->setObjectName(QStringLiteral("listContent"));
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  // No report means no scan has succeeded yet or the last one failed, so the summary and rows are
  // left out and only a message may show.
  if (report_) {
    column->addWidget(
        named(makeLabel(text("Copias completas revisadas", "Complete copies reviewed") +
                            QStringLiteral(": ") + QString::number(report_->completeCount) +
                            QStringLiteral(" · ") + text("Omitidas", "Skipped") +
                            QStringLiteral(": ") + QString::number(report_->skipped),
                        TextStyle::body, nullptr),
              "summary"));
    if (report_->limited) {
      column->addWidget(
          named(inOrange(makeLabel(text("Revisión limitada. Puede haber otras copias sin revisar.",
                                        "Limited scan. Other backups may not have been reviewed."),
                                   TextStyle::body, nullptr)),
                "limitedNote"));
    }
    // Looks at expired backups alone, so this note can appear together with interrupted rows below
    // it.
    if (report_->expired.empty()) {
      column->addWidget(named(makeLabel(text("No hay respaldos vencidos entre los revisados.",
                                             "No expired backups among those reviewed."),
                                        TextStyle::body, nullptr),
                              "emptyNote"));
    }
    for (const ExpiredBackup& backup : report_->expired) column->addWidget(row(backup));
    for (const RetiredBackup& retired : report_->retired) {
      // Retired folders in any other state get no row: of three retired folders with one
      // interrupted, one row is added.
      if (retired.state == RetiredBackup::State::interrupted) {
        column->addWidget(interruptedRow(retired));
      }
    }
  }
  // Independent of the report: after a failed removal the message appears below the list of the
  // last scan.
  if (!message_.isEmpty()) {
    QLabel* message = named(inOrange(makeLabel(message_, TextStyle::body, nullptr)), "message");
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(message);
  }
  list_->addWidget(content_);
  // The content is new on each rebuild and starts enabled, so the busy state has to be applied
  // again. This blocks the review buttons in the rows, and the line for buttons_ blocks Refresh
  // and Close.
  content_->setEnabled(!busy_);
  progress_->setVisible(busy_);
  recoveryProgress_->setVisible(recovering_);
  buttons_->setEnabled(!busy_);
}

// Both numbers go in with one arg() call: 2 and 5 give "Checking interrupted backup removals: 2 of
// 5".
void BackupRetentionView::showRecoveryProgress(std::int64_t done, std::int64_t total) {
  recoveryProgress_->setText(text("Comprobando retiradas de respaldo interrumpidas: %1 de %2",
                                  "Checking interrupted backup removals: %1 of %2")
                                 .arg(QString::number(done), QString::number(total)));
}

// Second phase of a scan. It needs a report in report_ and is entered with busy_ still true from
// reload(), so the sheet does not become usable between the two phases.
void BackupRetentionView::recover() {
  recovering_ = true;
  // Sets the text before rebuild() makes the line visible, so it starts at "0 of N" and not with
  // the numbers of an earlier recovery.
  showRecoveryProgress(0, static_cast<std::int64_t>(report_->retired.size()));
  rebuild();
  QPointer<BackupRetentionView> sheet(this);
  // The worker changes its own copy of the report, while report_ stays untouched on the main
  // thread and its list can still be drawn.
  QThreadPool::globalInstance()->start([sheet, report = *report_, now = services_.now()]() mutable {
    // Outside the scan's limits: each whole-backup check reads every byte.
    BackupRetention::recover(report, now, [sheet](std::int64_t done, std::int64_t total) {
      // Widgets may be touched only on the main thread, so each progress step is queued there
      // instead of setting the label from the worker.
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [sheet, done, total] {
            // The sheet may have been destroyed while this call waited in the queue, and progress
            // counts only as long as the recovery is on.
            if (sheet && sheet->recovering_) sheet->showRecoveryProgress(done, total);
          },
          Qt::QueuedConnection);
    });
    // The worker is done with its copy, so the report is moved into shared storage and the queued
    // call carries a pointer instead of copying every entry.
    auto result = std::make_shared<BackupRetentionReport>(std::move(report));
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [sheet, result] {
          if (!sheet) return;
          sheet->report_ = std::move(*result);
          // Must come before setBusy(), whose rebuild() reads recovering_ to hide the recovery
          // line.
          sheet->recovering_ = false;
          sheet->setBusy(false);
        },
        Qt::QueuedConnection);
  });
}

// Runs for the first show, for Refresh and after a successful removal. The destination is read
// from the settings each time, so a change made there is used by the next scan.
void BackupRetentionView::reload() {
  if (busy_) return;
  const std::optional<BackupDestinationRecord> destination = settings_.destination();
  if (!destination) {
    message_ = text("Configura y conecta la unidad de respaldo desde Ajustes.",
                    "Configure and connect the backup drive in Settings.");
    rebuild();
    return;
  }
  // Cleared before setBusy() rebuilds the list, so an old error does not stay on screen during the
  // new scan.
  message_.clear();
  setBusy(true);
  QPointer<BackupRetentionView> sheet(this);
  QThreadPool::globalInstance()->start(
      [sheet, record = *destination, now = services_.now(), probe = services_.probe] {
        // The inner lambda turns both ways to fail, resolving the folder and scanning it, into one
        // BackupCause, so the main thread has a single error case to handle.
        auto result = std::make_shared<ScanResult>([&]() -> ScanResult {
          const auto folder = record.resolve(probe);
          if (!folder) return std::unexpected(folder.error());
          auto report = BackupRetention::scan(*folder, now);
          if (!report) return std::unexpected(BackupCause(report.error()));
          return std::move(*report);
        }());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [sheet, result] {
              if (!sheet) return;
              if (*result) {
                sheet->report_ = std::move(**result);
                // Returns without setBusy(false): recover() takes over the busy state and clears
                // it when it ends.
                if (!sheet->report_->retired.empty()) {
                  sheet->recover();
                  return;
                }
              } else {
                // Drops the previous report, so entries of an earlier scan are not offered for
                // removal next to the error.
                sheet->report_.reset();
                sheet->message_ =
                    sheet->text("No se pudo revisar la unidad configurada. No se eliminó nada.",
                                "Could not inspect the configured drive. Nothing was deleted.");
              }
              sheet->setBusy(false);
            },
            Qt::QueuedConnection);
      });
}

// Allows one alert at a time and none during a job. open() returns at once, so the answer arrives
// in the handler for finished.
void BackupRetentionView::reviewRemoval(const ExpiredBackup& backup) {
  if (busy_ || alert_) return;
  auto* alert = new QMessageBox(this);
  alert->setObjectName(QStringLiteral("approvalAlert"));
  alert->setIcon(QMessageBox::Warning);
  alert->setWindowTitle(text("Respaldos vencidos", "Expired backups"));
  alert->setTextFormat(Qt::PlainText);
  alert->setText(text("¿Eliminar este respaldo vencido?", "Delete this expired backup?"));
  alert->setInformativeText(
      pathText(backup.manifest.source) + QStringLiteral("\n") +
      text("Se eliminará definitivamente la copia del respaldo; no los archivos originales. No "
           "podrás restaurarla después.",
           "The backup copy will be permanently deleted, not the original files. It will no "
           "longer be available for restoration."));
  // The source is outside text: never read as markup.
  if (auto* informative = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
    // QMessageBox keeps the informative text in a label of its own, found here by its internal
    // object name. The lookup follows setInformativeText() because the label exists only once such
    // a text is set.
    informative->setTextFormat(Qt::PlainText);
  }
  QPushButton* remove = alert->addButton(
      text("Eliminar solo este respaldo", "Delete only this backup"), QMessageBox::DestructiveRole);
  remove->setObjectName(QStringLiteral("deleteBackup"));
  QPushButton* keep = alert->addButton(text("Conservar", "Keep"), QMessageBox::RejectRole);
  keep->setObjectName(QStringLiteral("keepBackup"));
  // Keep is both the default and the escape button, so neither Enter nor Escape deletes unless the
  // user moves to the other button.
  alert->setDefaultButton(keep);
  alert->setEscapeButton(keep);
  alert->setAttribute(Qt::WA_DeleteOnClose);
  alert_ = alert;
  // Any way of closing the alert other than the destructive button keeps
  // the backup.
  connect(alert, &QMessageBox::finished, this, [this, alert, remove, backup] {
    const bool approved = alert->clickedButton() == remove;
    // The alert is still alive at this point, so the QPointer would not be null by itself yet, and
    // reviewRemoval() would go on refusing until the deletion.
    alert_ = nullptr;
    if (approved) this->remove(backup);
  });
  alert->open();
}

// Checks busy_ and the destination again, as both may have changed while the alert was open. The
// record and the time passed on are those of the approval, not of the scan that listed the backup.
void BackupRetentionView::remove(const ExpiredBackup& backup) {
  if (busy_) return;
  const std::optional<BackupDestinationRecord> destination = settings_.destination();
  if (!destination) return;
  setBusy(true);
  QPointer<BackupRetentionView> sheet(this);
  QThreadPool::globalInstance()->start(
      [sheet, backup, record = *destination, now = services_.now(), probe = services_.probe] {
        // Private to this removal; nothing stops it: it runs to its end.
        const BackupCancellation cancellation;
        auto result = std::make_shared<RemovalResult>(
            BackupRetention::approveRemoval(backup, record, now, cancellation, probe));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [sheet, result, url = backup.url] {
              if (!sheet) return;
              // Set directly instead of through setBusy(): reload() would return early if it were
              // still true, and both branches below rebuild the list themselves.
              sheet->busy_ = false;
              if (*result) {
                // A new scan replaces the list, so the removed entry disappears because it is no
                // longer found, not because it is erased from report_.
                sheet->reload();
                return;
              }
              // Prefers the location carried by the error, which may differ from where the backup
              // was listed, and falls back to the listed path when the error has none.
              const std::string shown = locationOf(result->error()).value_or(url);
              sheet->message_ = sheet->text(
                                    "No se pudo confirmar la retirada. Revisa la copia o el "
                                    "remanente: ",
                                    "Could not confirm removal. Inspect the backup or "
                                    "remainder: ") +
                                pathText(shown);
              // Only rebuilds: reload() would clear the message just set.
              sheet->rebuild();
            },
            Qt::QueuedConnection);
      });
}

}  // namespace quarvel
