/*
 * Runs the sheet that either backs up a reviewed plan or restores a backup. Its state lives in
 * members; handlers change them and call rebuild, which makes the widgets anew from that state. A
 * restore goes from the chosen folder through read to a manifest and target, a backup from the
 * confirmation, and both then go through run. Slow work happens off the main thread on copied
 * values and comes back through finish or finishReading. Until then busy_ or reading() turns other
 * actions away.
 */
#include "UI/Backup/BackupView.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include "Platform/UserLocations.h"
#include "QuarvelAppInfo/AppInfo.h"
#include "QuarvelBackup/BackupEngine.h"
#include "QuarvelBackup/RestoreDestinationPolicy.h"
#include "UI/Backup/BackupPreferencesView.h"
#include "UI/Backup/BackupRestoreBlock.h"
#include "UI/Backup/BackupResultBlock.h"
#include "UI/Backup/BackupRetentionView.h"
#include "UI/Backup/BackupSelectionBlock.h"
#include "UI/Backup/BackupSettingsObject.h"
#include "UI/Backup/BackupSheetLabels.h"
#include "UI/Pages/FileManagerReveal.h"
#include "UI/Pages/RevealButton.h"
#include "UI/Shell/DetachedTask.h"
#include "UI/Shell/TextStyle.h"

namespace quarvel {

using namespace backupSheet;

namespace {

// The folder that holds a path.
std::string parentOf(const std::string& path) {
  // "/media/disk/copy" gives "/media/disk", and "/copy" gives "/" instead of an empty string. A
  // name without a slash comes back unchanged.
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return path;
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

QProgressBar* progressWithoutValue(const char* name) {
  auto* progress = new QProgressBar;
  progress->setObjectName(QString::fromUtf8(name));
  // An equal minimum and maximum of 0 makes Qt draw a moving busy bar, as no amount of work done
  // is reported here.
  progress->setRange(0, 0);
  progress->setTextVisible(false);
  progress->setMaximumHeight(10);
  return progress;
}

// An unknown home folder is passed on as an empty string.
LocationContext processUser() {
  const UserLocations& user = UserLocations::current();
  return {user.home.value_or(std::string()), user.environment};
}

}  // namespace

// Empty services are filled in here, so that run and the readers can copy and call them without
// checking. settings_ is a reference initialised from services_, so services_ must be declared
// before it, and the settings object has to outlive the sheet.
BackupView::BackupView(std::optional<TrashReviewPlan> plan, bool english, QWidget* parent,
                       Services services)
    : BusySheet(parent),
      plan_(std::move(plan)),
      english_(english),
      services_(std::move(services)),
      settings_(services_.settings != nullptr ? *services_.settings
                                              : BackupSettingsObject::shared()) {
  if (!services_.chooseFolder) {
    services_.chooseFolder = [](QWidget* owner, bool english) {
      return backupSheet::chooseFolder(owner, english);
    };
  }
  if (!services_.switches) services_.switches = AppInfo::main().trashReviewSwitches();
  if (!services_.context) services_.context = processUser();
  if (!services_.resolve) {
    // The probe is captured by value here and in create, so both judge the drive by the same probe
    // and can run on a worker after the sheet is gone.
    services_.resolve = [probe = services_.probe](const BackupDestinationRecord& record) {
      return record.resolve(probe);
    };
  }
  if (!services_.create) {
    services_.create = [probe = services_.probe](
                           const TrashReviewPlan& plan, const std::string& destination,
                           const BackupCancellation& cancellation, std::int64_t retentionDays) {
      return BackupEngine::create(plan, destination, cancellation, retentionDays, probe);
    };
  }
  if (!services_.restore) {
    // The sheet always asks for the backup to be retired; the engine does
    // it only after a complete, verified restore.
    services_.restore = [](const std::string& backup, const TrashDemoScope& target,
                           const BackupCancellation& cancellation, bool originalLocation) {
      return BackupEngine::restore(backup, target, cancellation, originalLocation, true);
    };
  }
  if (!services_.load) {
    services_.load = [](const std::string& folder) { return BackupEngine::load(folder); };
  }
  if (!services_.makePreferences) {
    services_.makePreferences = [](bool english, BackupSettingsObject& settings,
                                   QWidget* parent) -> QWidget* {
      return new BackupPreferencesView(english, settings, parent);
    };
  }

  // Recorded before the signal is connected. Otherwise the first notification would look like a
  // new path and drop the user's confirmation even if the folder had stayed the same.
  if (const auto& destination = settings_.destination()) lastPath_ = destination->lastPath;
  connect(&settings_, &BackupSettingsObject::destinationChanged, this,
          &BackupView::destinationChanged);

  setUp("backupSheet",
        restoreMode() ? text("Restaurar respaldo", "Restore backup")
                      : text("Crear respaldo", "Create backup"),
        sheetWidth, sheetHeight);
  rebuild();
}

BackupView::~BackupView() = default;

QString BackupView::text(const char* spanish, const char* english) const {
  return QString::fromUtf8(english_ ? english : spanish);
}

// The folder is copied into the handler, so the button keeps its target even when failedLocation_
// or the result is reset later.
void BackupView::showInFileManager(QPushButton* button, const std::string& folder) {
  RevealButton::attach(button, [this, folder] {
    return std::optional(revealRequest(this, english_, folder,
                                       pageRevealService(services_.reveal, RevealTarget::folder)));
  });
}

QString BackupView::failureText(const RunError& error, bool english) {
  return backupFailureText(error, english);
}

// A finished result blocks another run until some new choice clears it. A restore needs both a
// manifest and a target; a backup needs the confirmation, a destination and at least one eligible
// item. A plan with 0 items and 4 blocked ones therefore keeps the button disabled even when
// confirmed.
bool BackupView::canRun() const {
  if (busy_ || reading() || result_) return false;
  if (restoreMode()) return manifest_.has_value() && target_.has_value();
  return confirmed_ && settings_.destination().has_value() && !plan_->items.empty();
}

void BackupView::setConfirmed(bool on) {
  if (busy_ || confirmed_ == on) return;
  confirmed_ = on;
  rebuild();
}

// Tests less than canRun does: a missing destination, backup or target is not stopped here but
// comes back from the worker as an error.
void BackupView::run() {
  if (busy_ || reading()) return;
  if (!restoreMode() && !confirmed_) return;
  busy_ = true;
  failedLocation_.reset();
  message_.clear();
  // The line stays as it is for the whole run.
  counter_ = text("Copiando y verificando…", "Copying and verifying…");
  // A new object for each run, so a stop requested for an earlier one cannot end this one. Shared
  // ownership keeps it alive for the worker if the sheet goes away first.
  cancellation_ = std::make_shared<BackupCancellation>();
  rebuild();

  QPointer<BackupView> self(this);
  // Whatever the worker needs is copied here on the main thread, and the worker reads no member.
  // Later changes to the settings or the sheet therefore do not reach a run under way.
  QThreadPool::globalInstance()->start(
      [self, cancellation = cancellation_, plan = plan_, destination = settings_.destination(),
       retentionDays = settings_.retentionDays(), backup = backup_, target = target_,
       originalLocation = !differentFolder_, resolve = services_.resolve, create = services_.create,
       restore = services_.restore] {
        // A default-constructed expected holds a value, meaning success, so each branch below has
        // to assign it.
        std::expected<BackupResult, RunError> outcome;
        if (plan && destination) {
          // Whatever resolving failed with, the sheet only says the folder is
          // unavailable, and never tries another.
          const auto folder = resolve(*destination);
          if (!folder) {
            outcome = std::unexpected(RunError(BackupDestinationUnavailable{}));
          } else if (auto created = create(*plan, *folder, *cancellation, retentionDays)) {
            outcome = std::move(*created);
          } else {
            outcome = std::unexpected(RunError(std::move(created.error())));
          }
        } else if (!backup || !target) {
          // A plan without a destination ends up here too, since the first branch needs both.
          outcome =
              std::unexpected(RunError(BackupOperationError(BackupCause(BackupError::invalid))));
        } else if (auto restored = restore(*backup, *target, *cancellation, originalLocation)) {
          outcome = std::move(*restored);
        } else {
          outcome = std::unexpected(RunError(std::move(restored.error())));
        }
        // The application is the receiver because the sheet may already be destroyed. `self` is
        // only tested inside the queued call, on the main thread where widgets are destroyed, so
        // it cannot vanish between the test and the call.
        QMetaObject::invokeMethod(
            qApp,
            [self, outcome = std::move(outcome)]() mutable {
              if (self) self->finish(std::move(outcome));
            },
            Qt::QueuedConnection);
      });
}

void BackupView::finish(std::expected<BackupResult, RunError> outcome) {
  busy_ = false;
  // Each backup needs a fresh confirmation, even after a failure. A failed restore keeps manifest_
  // and target_, so it can be started again directly.
  confirmed_ = false;
  if (outcome) {
    result_ = outcome->url;
    recoveredNames_ = outcome->recoveredNames;
    backupRetired_ = outcome->backupRetired;
    retainedBackup_ = outcome->retainedBackup;
  } else {
    // Only an engine error can name a location; for an unavailable folder this stays empty and
    // rebuild leaves out the button for the incomplete location.
    failedLocation_.reset();
    if (const auto* engine = std::get_if<BackupOperationError>(&outcome.error())) {
      failedLocation_ = locationOf(*engine);
    }
    message_ = failureText(outcome.error(), english_);
  }
  rebuild();
}

// Only asks for the stop. busy_ stays set until the worker returns through finish, so no second
// run can overlap the one winding down. The test also covers the time before the first run, when
// there is no cancellation object.
void BackupView::cancelRun() {
  if (busy_) cancellation_->requestStop();
}

// The chosen folder is read on a thread of its own, with the recorded
// folder worked out for what it holds: a folder on a file system that
// stopped answering must not freeze the window.
void BackupView::chooseBackup() {
  if (busy_ || reading()) return;
  // A modal dialog runs its own event loop, and the state may change while it is open;
  // chooseBackupFolder therefore tests busy_ and reading() again.
  const std::optional<QString> chosen = services_.chooseFolder(this, english_);
  if (!chosen) return;
  chooseBackupFolder(chosen->toStdString());
}

// Drops what was derived from the previous backup before reading the new one, so the manifest of
// one backup is never paired with the target of another. The sheet then waits, without manifest or
// target, for the reading to be applied.
void BackupView::chooseBackupFolder(const std::string& folder) {
  if (busy_ || reading()) return;
  const bool wasDifferent = differentFolder_;
  backup_ = folder;
  manifest_.reset();
  target_.reset();
  confirmed_ = false;
  result_.reset();
  message_.clear();
  differentFolder_ = false;
  recoveredNames_.clear();
  read(
      [folder = *backup_, load = services_.load, switches = *services_.switches,
       context = *services_.context] {
        FolderReading found;
        auto loaded = load(folder);
        if (!loaded) {
          // Tells a folder that cannot be loaded from a backup whose original location cannot be
          // used. The second keeps its manifest, and the user can still pick another target.
          found.refused = true;
          return found;
        }
        // The source is read before the next line moves the manifest out.
        found.target = RestoreDestinationPolicy::original(loaded->source, switches, context);
        found.manifest = std::move(*loaded);
        return found;
      },
      [this, wasDifferent](std::optional<FolderReading> found) {
        std::optional<TrashDemoScope> original;
        // An empty answer means that the reading ran out of time or could not be started; it is
        // treated like a refused folder.
        if (!found || found->refused) {
          message_ =
              text("No es un respaldo completo y compatible de Quarvel. No se restauró nada.",
                   "Not a complete, compatible Quarvel backup. Nothing was restored.");
        } else {
          manifest_ = std::move(found->manifest);
          original = std::move(found->target);
          // Passed as a copy, because the branch below may need the same target again.
          showOriginalTarget(original);
        }
        // The toggle was switched off: its reaction comes after the choice.
        if (wasDifferent) {
          confirmed_ = false;
          result_.reset();
          message_.clear();
          showOriginalTarget(std::move(original));
        }
      });
  // Shows the disabled sheet and its progress bar while the reading goes on.
  rebuild();
}

// Starts one reading and makes sure it ends exactly once. The answer, the grace timer and a failed
// start all call finishReading with the same token, and whichever comes first wins. The token and
// `apply` are stored before the start, because a failed start finishes the reading at once.
void BackupView::read(std::function<FolderReading()> work,
                      std::function<void(std::optional<FolderReading>)> apply) {
  auto token = std::make_shared<int>(0);
  reading_ = token;
  applyReading_ = std::move(apply);
  // The timer gives up waiting but does not stop the work, which is why `work` must hold copies
  // and not use the sheet.
  QTimer::singleShot(readGrace, this, [this, token] { finishReading(token, std::nullopt); });
  if (!startDetached(this, std::move(work), [this, token](FolderReading found) {
        finishReading(token, std::move(found));
      })) {
    finishReading(token, std::nullopt);
  }
}

void BackupView::finishReading(const std::shared_ptr<int>& read,
                               std::optional<FolderReading> answer) {
  // Drops answers that come too late. If reading A times out and B begins, A's answer still
  // carries A's token while reading_ holds B's, so it cannot be applied to B. After a normal
  // finish reading_ is null, and the timer's call ends here as well.
  if (read != reading_) return;
  reading_.reset();
  // Taken out of the member before it is called, so that a reading begun inside `apply` would not
  // have its own callback wiped.
  auto apply = std::move(applyReading_);
  applyReading_ = nullptr;
  apply(std::move(answer));
  rebuild();
}

// Without a manifest there is no source to derive a location from, so the target is reported as
// unavailable at once. With one, the location is worked out off the main thread, as it is in
// chooseBackupFolder.
void BackupView::setOriginalTarget() {
  target_.reset();
  if (!manifest_) {
    showOriginalTarget(std::nullopt);
    return;
  }
  read(
      [source = manifest_->source, switches = *services_.switches, context = *services_.context] {
        FolderReading found;
        found.target = RestoreDestinationPolicy::original(source, switches, context);
        return found;
      },
      [this](std::optional<FolderReading> found) {
        showOriginalTarget(found ? std::move(found->target) : std::nullopt);
      });
}

// Keeps target and message in step: a target clears the message, and no target puts the hint about
// another folder in its place.
void BackupView::showOriginalTarget(std::optional<TrashDemoScope> target) {
  target_ = std::move(target);
  message_ = target_ ? QString()
                     : text(
                           "La ruta original no está disponible o no es segura. Activa "
                           "Restaurar en otra carpeta para elegir un destino.",
                           "The original location is unavailable or unsafe. Enable Restore to "
                           "a different folder to choose a destination.");
}

void BackupView::chooseRestoreTarget() {
  if (busy_ || reading()) return;
  const std::optional<QString> chosen = services_.chooseFolder(this, english_);
  // Cancelling changes nothing. After the change-folder button the former target stays; after the
  // toggle, which has already cleared it, there is none and the restore remains disabled.
  if (!chosen) return;
  confirmed_ = false;
  result_.reset();
  // Not proven here: the restore proves the scope again before it writes.
  read(
      [folder = chosen->toStdString(), switches = *services_.switches,
       context = *services_.context] {
        FolderReading found;
        found.target = TrashDemoScope::selection(folder, switches, context);
        return found;
      },
      [this](std::optional<FolderReading> found) {
        // A reading that timed out and a folder that was not accepted both leave no target and
        // show the same hint.
        target_ = found ? std::move(found->target) : std::nullopt;
        message_ = target_ ? QString()
                           : text(
                                 "Elige una carpeta permitida de Documentos, Descargas o "
                                 "Escritorio, o la Demo.",
                                 "Choose an allowed folder in Documents, Downloads or Desktop, "
                                 "or the Demo.");
      });
  rebuild();
}

void BackupView::setDifferentFolder(bool on) {
  if (busy_ || reading() || differentFolder_ == on) return;
  differentFolder_ = on;
  differentFolderChanged();
  // Needed although chooseRestoreTarget rebuilds by itself: when its dialog is cancelled it
  // returns early, and this call is what brings the sheet up to date.
  rebuild();
}

// Runs after whatever changed the toggle has finished.
void BackupView::differentFolderChanged() {
  confirmed_ = false;
  result_.reset();
  message_.clear();
  if (differentFolder_) {
    // Cleared before the dialog opens, so a cancelled choice cannot leave the original location in
    // place while the toggle says otherwise.
    target_.reset();
    chooseRestoreTarget();
  } else {
    setOriginalTarget();
  }
}

void BackupView::destinationChanged() {
  std::optional<std::string> lastPath;
  if (const auto& destination = settings_.destination()) lastPath = destination->lastPath;
  // Only a different path voids the confirmation. Going from "/mnt/a" to "/mnt/b" clears it along
  // with the result and message; a notification that still carries "/mnt/a" just redraws the
  // sheet.
  if (lastPath != lastPath_) {
    lastPath_ = std::move(lastPath);
    confirmed_ = false;
    result_.reset();
    message_.clear();
  }
  rebuild();
}

// Ignored during a run and while a settings sheet is already open. The settings object is shared
// with that sheet, so a folder chosen there reaches this one through destinationChanged.
void BackupView::showSettings() {
  if (busy_ || settingsSheet_) return;
  auto* sheet = new QDialog(this);
  sheet->setObjectName(QStringLiteral("backupSettingsSheet"));
  sheet->setWindowTitle(text("Ajustes de respaldo", "Backup settings"));
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  auto* column = new QVBoxLayout(sheet);
  if (services_.makePreferences) {
    // The factory may return null, in which case the sheet holds just the button back.
    if (QWidget* preferences = services_.makePreferences(english_, settings_, sheet)) {
      column->addWidget(preferences, 0, Qt::AlignHCenter);
    }
  }
  auto* back = new QPushButton(text("Volver", "Back"));
  back->setObjectName(QStringLiteral("backFromSettings"));
  back->setAutoDefault(false);
  connect(back, &QPushButton::clicked, sheet, &QDialog::accept);
  column->addWidget(back, 0, Qt::AlignHCenter);
  column->addSpacing(16);
  settingsSheet_ = sheet;
  // open() returns at once, so this sheet goes on handling signals and rebuilds behind the
  // settings.
  sheet->open();
}

// Builds the whole content from the members. Button states such as canRun are worked out here and
// not updated later, so each change of state has to end in a call to this method. The scroll
// position is read first, because the old scroll area is replaced.
void BackupView::rebuild() {
  if (content() != nullptr) {
    if (auto* scroll = content()->findChild<QScrollArea*>()) {
      scrollPosition_ = scroll->verticalScrollBar()->value();
    }
  }
  QVBoxLayout* column = freshContent(16);
  column->addWidget(title(restoreMode() ? text("Restaurar respaldo", "Restore backup")
                                        : text("Crear respaldo", "Create backup")));

  auto* inner = new QWidget;
  auto* list = new QVBoxLayout(inner);
  list->setContentsMargins(0, 0, 8, 0);
  list->setSpacing(14);
  list->addWidget(makeWarningLine(
      restoreMode() ? text(" recupera y verifica antes de retirar el respaldo",
                           " recover and verify before retiring the backup")
                    : text(" copia sin eliminar originales", " copy without deleting originals"),
      TextStyle::body, QStringLiteral("modeLine"), nullptr));
  list->addWidget(styled(
      text("Copia verificada y restauración con destino original predeterminado. No es una "
           "imagen completa del disco ni un respaldo de aplicaciones o bases de datos activas. "
           "Cierra las apps que usen los archivos.",
           "Verified copy and restore to the original location by default. Not a full disk "
           "image or a backup of running apps or databases. Close apps using these files."),
      TextStyle::body, "scopeNote"));
  if (restoreMode()) {
    // The block receives the present state as values and reports back by signals; the handlers
    // change the members and rebuild.
    auto* block = new BackupRestoreBlock({backup_, manifest_, target_, differentFolder_}, english_);
    connect(block, &BackupRestoreBlock::chooseBackupRequested, this, &BackupView::chooseBackup);
    connect(block, &BackupRestoreBlock::differentFolderToggled, this,
            &BackupView::setDifferentFolder);
    connect(block, &BackupRestoreBlock::changeFolderRequested, this,
            &BackupView::chooseRestoreTarget);
    list->addWidget(block);
  } else {
    // The plan can be dereferenced because this branch is for backups, which have one.
    auto* block = new BackupSelectionBlock(*plan_, settings_.destination(), english_);
    connect(block, &BackupSelectionBlock::settingsRequested, this, &BackupView::showSettings);
    list->addWidget(block);
  }
  list->addWidget(caption(
      text("Se conservan contenido, fechas de modificación, permisos básicos y atributos "
           "extendidos verificables. Elementos con ACL especiales o metadatos no compatibles se "
           "bloquean; no se omiten silenciosamente. Los respaldos contienen datos privados y no "
           "están cifrados por la app: utiliza un disco cifrado.",
           "Preserves contents, modification dates, basic modes and verifiable extended "
           "attributes. Items with special ACLs or unsupported metadata are blocked, never "
           "silently skipped. Backups contain private data and are not encrypted by the app: use "
           "an encrypted drive."),
      "preservationNote"));
  list->addWidget(caption(
      text("Los respaldos sin restaurar se conservan 90 días por defecto. Ajusta el plazo para "
           "nuevas copias en Ajustes; retirar una copia vencida requiere tu aprobación. Una "
           "restauración completa y verificada retira ese respaldo. Si queda parcial o falla la "
           "verificación, se conserva. Papelera y eliminación con respaldo son operaciones "
           "independientes.",
           "Unrestored backups are kept for 90 days by default. Change the period for new copies "
           "in Settings; removing an expired copy requires your approval. A complete verified "
           "restore retires that backup. Partial or unverified restores keep it. Trash and "
           "deletion with backup are separate operations."),
      "retentionNote"));
  if (!message_.isEmpty()) {
    list->addWidget(selectable(warning(styled(message_, TextStyle::body, "message"))));
  }
  if (failedLocation_) {
    list->addWidget(path(qt(*failedLocation_), "failedLocation"));
    auto* show = new QPushButton(text("Mostrar ubicación incompleta", "Show incomplete location"));
    show->setObjectName(QStringLiteral("showIncomplete"));
    show->setAutoDefault(false);
    // Opens the folder above, so that the incomplete one appears in it as an entry.
    showInFileManager(show, parentOf(*failedLocation_));
    list->addWidget(show, 0, Qt::AlignLeft);
  }
  if (result_) {
    // The block gets a callback for its buttons, so they open folders the same way as the one for
    // an incomplete location.
    list->addWidget(
        new BackupResultBlock({*result_, recoveredNames_, backupRetired_, retainedBackup_},
                              english_, [this](QPushButton* button, const std::string& folder) {
                                showInFileManager(button, folder);
                              }));
  }
  list->addStretch(1);

  QScrollArea* scroll = scrollArea(inner, "sheetScroll");
  // Locks the choices in the list during a run or reading. The cancel button is added to the outer
  // column and stays usable.
  scroll->setEnabled(!busy_ && !reading());
  column->addWidget(scroll, 1);
  column->addWidget(divider());

  // The foot of the sheet has three forms: progress and cancelling during a run, the confirmation
  // and main button while there is no result, and just the close button once there is one.
  if (busy_) {
    column->addWidget(progressWithoutValue("runProgress"));
    column->addWidget(caption(counter_, "counter"));
    auto* cancel = new QPushButton(text("Cancelar copia", "Cancel copy"));
    cancel->setObjectName(QStringLiteral("cancelCopy"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &BackupView::cancelRun);
    column->addWidget(cancel, 0, Qt::AlignLeft);
    column->addWidget(caption(text("Espera a que termine la cancelación. La copia incompleta se "
                                   "conserva y no se puede restaurar desde la app.",
                                   "Wait for cancellation to finish. Incomplete copies are "
                                   "retained and cannot be restored by the app."),
                              "cancelNote"));
  } else if (!result_) {
    if (reading()) {
      column->addWidget(progressWithoutValue("readingProgress"));
    }
    if (restoreMode()) {
      column->addWidget(caption(text("Al pulsar Restaurar confirmas el destino mostrado. Se "
                                     "conservarán los archivos existentes.",
                                     "Pressing Restore confirms the displayed destination. "
                                     "Existing files will be kept."),
                                "restoreConfirmation"));
    } else {
      auto* confirmation = new QCheckBox;
      // Set before the signal is connected, so restoring the tick does not count as the user's
      // action.
      confirmation->setChecked(confirmed_);
      connect(confirmation, &QCheckBox::toggled, this, &BackupView::setConfirmed);
      column->addWidget(wrappingToggle(
          confirmation,
          text("Revisé la selección y sus excepciones. Confirmo copiar solo los elementos aptos "
               "al destino elegido.",
               "I reviewed the selection and exceptions. Copy only eligible items to the chosen "
               "destination."),
          "confirmBackup"));
    }
    auto* primary = new QPushButton(
        restoreMode() ? text("Verificar y restaurar", "Verify and restore")
                      : text("Crear y verificar respaldo", "Create and verify backup"));
    primary->setObjectName(QStringLiteral("primaryAction"));
    // Keeps Enter from starting a copy or restore by accident.
    primary->setAutoDefault(false);
    // During a reading the button is present but disabled, since canRun is false until the answer
    // has been applied.
    primary->setEnabled(canRun());
    connect(primary, &QPushButton::clicked, this, &BackupView::run);
    column->addWidget(primary, 0, Qt::AlignLeft);
  }
  column->addWidget(closeButton(text("Cerrar", "Close")), 0, Qt::AlignRight);

  QPointer<QScrollArea> kept(scroll);
  // Waits for the event loop, because the new scroll bar has no range before the layout and would
  // clamp the position to 0. The pointer is guarded in case another rebuild replaces the area
  // first.
  QTimer::singleShot(0, this, [kept, position = scrollPosition_] {
    if (kept) kept->verticalScrollBar()->setValue(position);
  });
}

}  // namespace quarvel
