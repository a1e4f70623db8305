/*
 * Drives a sheet whose whole content is redrawn from a handful of fields: the setters, run and
 * finish change those fields and then call rebuild, so no widget holds state of its own. A
 * deletion passes through two checkboxes in order, then run copies what the worker needs and hands
 * it to the thread pool. The outcome is posted back to the main thread, where finish stores either
 * a result or a message. A stored result closes the path for good, because the setters and run
 * return early once it is there. A failure leaves it open, with both confirmations to be given
 * again.
 */
#include "UI/Backup/PermanentRemovalView.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QThreadPool>
#include <QVBoxLayout>

#include <memory>

#include "Platform/UserLocations.h"
#include "QuarvelBackup/PermanentRemoval.h"
#include "UI/Backup/BackupSettingsObject.h"
#include "UI/Backup/BackupSheetLabels.h"
#include "UI/Pages/FileManagerReveal.h"
#include "UI/Pages/MoveJournalText.h"
#include "UI/Pages/NoFileManagerNotice.h"
#include "UI/Pages/RevealButton.h"
#include "UI/Shell/OutcomeHeadline.h"
#include "UI/Shell/TextStyle.h"

namespace quarvel {

using namespace backupSheet;

// Members are initialised in the order the header declares them, and settings_ is bound from
// services_, so services_ must stay declared before it. The sheet keeps only a reference to the
// settings, which therefore have to outlive it.
PermanentRemovalView::PermanentRemovalView(TrashReviewPlan plan, bool english,
                                           std::function<void()> onAttempt, QWidget* parent,
                                           Services services)
    : BusySheet(parent),
      plan_(std::move(plan)),
      english_(english),
      onAttempt_(std::move(onAttempt)),
      services_(std::move(services)),
      settings_(services_.settings != nullptr ? *services_.settings
                                              : BackupSettingsObject::shared()) {
  // A test's own function is left alone; only an empty one is filled in. The probe is captured by
  // value, so the function does not depend on the sheet's members when it runs on the worker
  // thread. The journal location is looked up at each run, not when the sheet opens.
  if (!services_.execute) {
    services_.execute = [probe = services_.probe](
                            const TrashReviewPlan& plan, const BackupDestinationRecord& destination,
                            std::int64_t retentionDays, const BackupCancellation& cancellation) {
      // Every staged deletion is recorded in the user's move journal.
      return PermanentRemoval::execute(plan, destination, retentionDays, cancellation,
                                       UserLocations::current().locations.moveJournal(), probe);
    };
  }
  // A destination set or changed while the sheet is open has to reach both the path shown and the
  // state of the delete button. Qt drops the connection when either object is destroyed.
  connect(&settings_, &BackupSettingsObject::destinationChanged, this,
          &PermanentRemovalView::rebuild);

  setUp("permanentRemovalSheet", text("Eliminar con respaldo", "Delete with backup"), sheetWidth,
        sheetHeight);
  rebuild();
}

PermanentRemovalView::~PermanentRemovalView() = default;

// Spanish comes first and English second. The literals contain accented letters, hence the
// explicit UTF-8 conversion.
QString PermanentRemovalView::text(const char* spanish, const char* english) const {
  return QString::fromUtf8(english_ ? english : spanish);
}

bool PermanentRemovalView::deleteAllowed(bool busy, bool enabled, bool confirmed,
                                         bool destinationSet, std::size_t readyItems) {
  // All five conditions must hold: with both boxes ticked and a destination set, 0 ready items
  // still gives false and 1 gives true. Blocked items do not count, as rebuild passes only the
  // size of the plan's ready list.
  return !busy && enabled && confirmed && destinationSet && readyItems > 0;
}

QString PermanentRemovalView::failureText(const BackupOperationError& error, bool english) {
  // A deletion the journal could not record never began: no backup either.
  if (std::holds_alternative<MoveJournalRefusal>(causeOf(error))) {
    return notRecordedText(true, english);
  }
  // Both sentences end in a space because the folder, when the error names one, is appended
  // directly after them.
  QString text = QString::fromUtf8(
      english ? "Did not complete. Inspect originals and available backups before retrying. "
              : "No se completó. No repitas sin revisar el origen y los respaldos disponibles. ");
  if (const auto location = locationOf(error)) text += qt(*location);
  return text;
}

// Has no effect during a run or once there is a result. After a failed run result_ is still empty,
// so the box can be ticked again for another try. Asking for the value already held skips a
// needless rebuild.
void PermanentRemovalView::setDeletionEnabled(bool on) {
  // Turning it off keeps the second confirmation; the button needs both.
  if (busy_ || result_ || enabled_ == on) return;
  enabled_ = on;
  rebuild();
}

void PermanentRemovalView::setConfirmed(bool on) {
  // The second confirmation can be changed only while the first is on, in either direction, which
  // matches the checkbox being disabled otherwise.
  if (busy_ || result_ || !enabled_ || confirmed_ == on) return;
  confirmed_ = on;
  rebuild();
}

// Checks the state again instead of relying on the disabled button, since it is public and can be
// called directly. A second call during a run stops at busy_, which is set before the task is
// queued.
void PermanentRemovalView::run() {
  if (!enabled_ || !confirmed_ || busy_ || result_) return;
  const std::optional<BackupDestinationRecord> destination = settings_.destination();
  if (!destination) return;
  busy_ = true;
  message_.clear();
  // Read here, on the main thread, and passed to the task by value like the destination, so the
  // worker does not touch the settings object and a later change there does not alter a run
  // already started.
  const std::int64_t retentionDays = settings_.retentionDays();
  rebuild();

  // Becomes null when the sheet is destroyed. The worker only carries it along; it is tested and
  // used on the main thread, where widgets live and die, so the sheet cannot vanish between the
  // test and the call.
  QPointer<PermanentRemovalView> self(this);
  // Nothing offers to stop a deletion once started: the run has its own
  // stop flag, which nobody sets.
  QThreadPool::globalInstance()->start(
      [self, plan = plan_, destination = *destination, retentionDays, execute = services_.execute] {
        const BackupCancellation cancellation;
        auto outcome = execute(plan, destination, retentionDays, cancellation);
        // Posted to the application object because the sheet may no longer exist when the work
        // ends. The queued call runs on the main thread, and an outcome for a destroyed sheet is
        // dropped. The lambda is mutable so that the captured outcome can be moved out instead of
        // copied.
        QMetaObject::invokeMethod(
            qApp,
            [self, outcome = std::move(outcome)]() mutable {
              if (self) self->finish(std::move(outcome));
            },
            Qt::QueuedConnection);
      });
}

void PermanentRemovalView::finish(
    std::expected<PermanentRemovalResult, BackupOperationError> outcome) {
  // Both confirmations are withdrawn whatever the outcome, so one approval covers one attempt and
  // a retry needs both boxes ticked again.
  busy_ = false;
  enabled_ = false;
  confirmed_ = false;
  // Runs before the outcome is stored: the callback sees busy() false but result() and message()
  // still empty. It must leave the sheet alive, as the lines below go on using its members.
  if (onAttempt_) onAttempt_();
  // A value means the run delivered a result, not that every original is gone; the single items
  // are told apart by their rows in rebuild.
  if (outcome) {
    result_ = std::move(*outcome);
  } else {
    message_ = failureText(outcome.error(), english_);
  }
  rebuild();
}

// Creates the widgets anew from the current fields on each call, so anything that has to survive a
// change must be kept in a member and not in a widget.
void PermanentRemovalView::rebuild() {
  QVBoxLayout* column = freshContent(14);
  column->addWidget(title(text("Eliminar con respaldo", "Delete with backup")));

  auto* inner = new QWidget;
  auto* list = new QVBoxLayout(inner);
  list->setContentsMargins(0, 0, 8, 0);
  list->setSpacing(14);
  list->addWidget(path(qt(plan_.scope.root), "scopeRoot"));
  list->addWidget(styled(
      text("Primero se copiará y verificará toda la selección apta en el destino configurado. "
           "Solo después se eliminarán los originales. No pasarán por la Papelera. Si falla la "
           "copia, no se elimina nada.",
           "All eligible selected items are copied and verified at the configured destination "
           "first. Originals are deleted only afterwards, without Trash. Backup failure prevents "
           "deletion."),
      TextStyle::body, "promise"));
  for (const TrashReviewItem& item : plan_.items) {
    const TrashExceptionSummary& exceptions = item.exceptions;
    QString line = qt(item.name);
    // Any one exception of the three kinds is enough: counts of 0, 2 and 0 add up to 2 and mark
    // the line. The number itself is not shown.
    if (exceptions.projectEntries + exceptions.symbolicLinks + exceptions.sharedWriteEntries >= 1) {
      line += text(" · excepción revisada", " · reviewed exception");
    }
    list->addWidget(styled(line, TextStyle::body, "readyItem"));
  }
  if (!plan_.blocked.empty()) {
    list->addWidget(styled(text("Bloqueados excluidos", "Blocked and excluded") + ": " +
                               QString::number(plan_.blocked.size()),
                           TextStyle::body, "blockedCount"));
  }
  // Without a destination the sheet still opens and shows this warning, while deleteAllowed keeps
  // the button off. The change signal connected in the constructor replaces the warning once a
  // folder is set.
  if (const auto& destination = settings_.destination()) {
    list->addWidget(path(qt(destination->lastPath), "destination"));
  } else {
    list->addWidget(warning(styled(text("Configura una carpeta de respaldo en Ajustes antes de "
                                        "continuar.",
                                        "Set a backup folder in Settings before continuing."),
                                   TextStyle::body, "destinationMissing")));
  }
  list->addWidget(caption(
      text("Si una eliminación se interrumpe puede haber originales parciales; conserva el "
           "respaldo completo y revisa el resultado antes de repetir. Restauración conserva "
           "nombres existentes. Las copias no restauradas vencen según su plazo y siempre "
           "requieren aprobación para retirarlas.",
           "An interrupted deletion may leave partial originals. Keep the complete backup and "
           "inspect results before retrying. Restore keeps existing names. Unrestored backups "
           "expire according to their recorded deadline and always require removal approval."),
      "caution"));
  if (result_) {
    list->addWidget(
        path(text("Respaldo conservado", "Backup retained") + ": " + qt(result_->backup),
             "backupRetained"));
    // In these outcomes `moved` stands for deleted. An item that was not deleted gets the journal
    // text if recording it failed, and otherwise the unconfirmed text. Each row is its own tally,
    // 1 of 1 or 0 of 1, so one bad item does not change how the others look.
    for (const TrashMoveOutcome& outcome : result_->outcomes) {
      // An original that may still be there warns; a deleted one is plain.
      list->addWidget(makeOutcomeHeadline(
          {},
          styled(qt(outcome.name) + QStringLiteral(" · ") +
                     (outcome.moved ? text("Original eliminado", "Original deleted")
                      : outcome.cacheFailure == CacheCleanupError::journal
                          ? notRecordedText(true, english_)
                          : text("No confirmado: revisar respaldo y origen",
                                 "Unconfirmed: inspect backup and original")),
                 TextStyle::body, "outcomeRow"),
          outcome.moved ? 1 : 0, 1));
      if (outcome.recoveryURL) list->addWidget(path(qt(*outcome.recoveryURL), "recoveryPath"));
    }
    auto* show = new QPushButton(text("Mostrar respaldo", "Show backup"));
    show->setObjectName(QStringLiteral("showBackup"));
    show->setAutoDefault(false);
    // The folder is copied into the handler, which then does not depend on result_ when the button
    // is pressed.
    RevealButton::attach(show, [this, folder = result_->backup] {
      return std::optional(revealRequest(
          this, english_, folder, pageRevealService(services_.reveal, RevealTarget::folder)));
    });
    list->addWidget(show, 0, Qt::AlignLeft);
  }
  if (!message_.isEmpty()) {
    list->addWidget(selectable(warning(styled(message_, TextStyle::body, "message"))));
  }
  list->addStretch(1);

  column->addWidget(scrollArea(inner, "sheetScroll"), 1);

  // After a result the checkboxes and the delete button are not created at all. After a failure
  // they come back, both unticked by finish.
  if (!result_) {
    auto* enable = new QCheckBox;
    // Set before the signal is connected, so that restoring the state does not call the setter as
    // if the user had clicked.
    enable->setChecked(enabled_);
    enable->setEnabled(!busy_);
    connect(enable, &QCheckBox::toggled, this, &PermanentRemovalView::setDeletionEnabled);
    column->addWidget(wrappingToggle(enable,
                                     text("Habilitar eliminación definitiva para esta operación",
                                          "Enable permanent deletion for this operation"),
                                     "enableDeletion"));
    auto* confirm = new QCheckBox;
    confirm->setChecked(confirmed_);
    // Follows the first box. It may show a tick while disabled, because switching the first box
    // off leaves confirmed_ as it was.
    confirm->setEnabled(!busy_ && enabled_);
    connect(confirm, &QCheckBox::toggled, this, &PermanentRemovalView::setConfirmed);
    column->addWidget(wrappingToggle(
        confirm,
        text("Revisé los elementos y las excepciones. Entiendo que la recuperación dependerá del "
             "respaldo verificado.",
             "I reviewed the items and exceptions. Recovery will depend on the verified backup."),
        "confirmDeletion"));
    auto* remove =
        new QPushButton(text("Respaldar, verificar y eliminar", "Back up, verify and delete"));
    remove->setObjectName(QStringLiteral("deleteWithBackup"));
    // In a dialog Qt lets Enter press an auto-default button; with this off, the Enter key does
    // not pick the deletion that way.
    remove->setAutoDefault(false);
    destructive(remove);
    remove->setEnabled(deleteAllowed(busy_, enabled_, confirmed_,
                                     settings_.destination().has_value(), plan_.items.size()));
    connect(remove, &QPushButton::clicked, this, &PermanentRemovalView::run);
    column->addWidget(remove, 0, Qt::AlignLeft);
  }
  if (busy_) {
    auto* progress = new QWidget;
    progress->setObjectName(QStringLiteral("progress"));
    auto* row = new QHBoxLayout(progress);
    row->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new QProgressBar;
    // Equal limits of 0 make Qt show a moving busy bar with no percentage, as the run reports no
    // progress.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(48, 10);
    row->addWidget(spinner);
    row->addWidget(styled(text("Creando respaldo y procesando · no desconectes la unidad",
                               "Creating backup and processing · do not disconnect the drive"),
                          TextStyle::body, "progressText"),
                   1);
    column->addWidget(progress);
  }
  column->addWidget(closeButton(text("Cerrar", "Close")), 0, Qt::AlignRight);
}

}  // namespace quarvel
