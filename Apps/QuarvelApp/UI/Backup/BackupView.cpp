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
#include "UI/Backup/BackupRetentionView.h"
#include "UI/Backup/BackupSettingsObject.h"
#include "UI/Backup/BackupSheetLabels.h"
#include "UI/Pages/FileManagerReveal.h"
#include "UI/Pages/RevealButton.h"
#include "UI/Shell/DetachedTask.h"
#include "UI/Shell/TextStyle.h"

namespace quarvel {

using namespace backupSheet;

namespace {

QString qt(const std::string& text) {
  return QString::fromStdString(text);
}

bool dockerImage(const BackupManifest& manifest) {
  return manifest.source.starts_with("docker-image://");
}

// The folder that holds a path.
std::string parentOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return path;
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

QProgressBar* progressWithoutValue(const char* name) {
  auto* progress = new QProgressBar;
  progress->setObjectName(QString::fromUtf8(name));
  progress->setRange(0, 0);
  progress->setTextVisible(false);
  progress->setMaximumHeight(10);
  return progress;
}

LocationContext processUser() {
  const UserLocations& user = UserLocations::current();
  return {user.home.value_or(std::string()), user.environment};
}

}  // namespace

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

void BackupView::showInFileManager(QPushButton* button, const std::string& folder) {
  RevealButton::attach(button, [this, folder] {
    return std::optional(revealRequest(this, english_, folder,
                                       pageRevealService(services_.reveal, RevealTarget::folder)));
  });
}

QString BackupView::failureText(const RunError& error, bool english) {
  const auto pick = [english](const char* spanish, const char* englishText) {
    return QString::fromUtf8(english ? englishText : spanish);
  };
  if (std::holds_alternative<BackupDestinationUnavailable>(error)) {
    return pick(
        "La carpeta de respaldo configurada no está disponible o su unidad cambió. Conecta la "
        "unidad correcta o revisa Ajustes. No se usó otra carpeta ni se modificó el origen.",
        "The configured backup folder is unavailable or its drive changed. Connect the correct "
        "drive or check Settings. No other folder was used and originals were not modified.");
  }
  const std::optional<BackupError> engine =
      backupErrorOf(causeOf(std::get<BackupOperationError>(error)));
  if (engine == BackupError::space) {
    return pick(
        "Espacio insuficiente para la copia y su margen de seguridad. No se modificó el "
        "origen.",
        "Insufficient space for the copy and safety margin. Originals unchanged.");
  }
  if (engine == BackupError::volume) {
    return pick(
        "No se pudo verificar una unidad externa o partición separada con formato y "
        "permisos compatibles. No se modificó el origen.",
        "Could not verify a compatible external drive or separate partition with "
        "ownership enabled. Originals unchanged.");
  }
  return pick(
      "La operación no se completó: cancelación, cambios, permisos especiales, desconexión o "
      "datos incompatibles. El origen y los archivos existentes no se borraron. Si la "
      "restauración original se interrumpió, algunos elementos pueden haberse recuperado; la "
      "carpeta incompleta conserva el registro de nombres. Si se creó una carpeta "
      ".Quarvel-Backup-incomplete- o .Quarvel-Restore-incomplete-, consérvala para revisar; no "
      "sirve como respaldo verificado. Los gestores de archivos suelen mostrar los elementos "
      "ocultos con Ctrl+H.",
      "Operation did not complete: cancellation, changes, special permissions, disconnection or "
      "unsupported data. Originals and existing files were not deleted. If an original-location "
      "restore was interrupted, some items may already be recovered; the incomplete folder "
      "retains the name journal. If a .Quarvel-Backup-incomplete- or .Quarvel-Restore-incomplete- "
      "folder was created, keep it for inspection; it is not a verified backup. File managers "
      "usually show hidden items with Ctrl+H.");
}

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

void BackupView::run() {
  if (busy_ || reading()) return;
  if (!restoreMode() && !confirmed_) return;
  busy_ = true;
  failedLocation_.reset();
  message_.clear();
  // The line stays as it is for the whole run.
  counter_ = text("Copiando y verificando…", "Copying and verifying…");
  cancellation_ = std::make_shared<BackupCancellation>();
  rebuild();

  QPointer<BackupView> self(this);
  QThreadPool::globalInstance()->start(
      [self, cancellation = cancellation_, plan = plan_, destination = settings_.destination(),
       retentionDays = settings_.retentionDays(), backup = backup_, target = target_,
       originalLocation = !differentFolder_, resolve = services_.resolve, create = services_.create,
       restore = services_.restore] {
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
          outcome =
              std::unexpected(RunError(BackupOperationError(BackupCause(BackupError::invalid))));
        } else if (auto restored = restore(*backup, *target, *cancellation, originalLocation)) {
          outcome = std::move(*restored);
        } else {
          outcome = std::unexpected(RunError(std::move(restored.error())));
        }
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
  confirmed_ = false;
  if (outcome) {
    result_ = outcome->url;
    recoveredNames_ = outcome->recoveredNames;
    backupRetired_ = outcome->backupRetired;
    retainedBackup_ = outcome->retainedBackup;
  } else {
    failedLocation_.reset();
    if (const auto* engine = std::get_if<BackupOperationError>(&outcome.error())) {
      failedLocation_ = locationOf(*engine);
    }
    message_ = failureText(outcome.error(), english_);
  }
  rebuild();
}

void BackupView::cancelRun() {
  if (busy_) cancellation_->requestStop();
}

// The chosen folder is read on a thread of its own, with the recorded
// folder worked out for what it holds: a folder on a file system that
// stopped answering must not freeze the window.
void BackupView::chooseBackup() {
  if (busy_ || reading()) return;
  const std::optional<QString> chosen = services_.chooseFolder(this, english_);
  if (!chosen) return;
  chooseBackupFolder(chosen->toStdString());
}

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
          found.refused = true;
          return found;
        }
        found.target = RestoreDestinationPolicy::original(loaded->source, switches, context);
        found.manifest = std::move(*loaded);
        return found;
      },
      [this, wasDifferent](std::optional<FolderReading> found) {
        std::optional<TrashDemoScope> original;
        if (!found || found->refused) {
          message_ =
              text("No es un respaldo completo y compatible de Quarvel. No se restauró nada.",
                   "Not a complete, compatible Quarvel backup. Nothing was restored.");
        } else {
          manifest_ = std::move(found->manifest);
          original = std::move(found->target);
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
  rebuild();
}

void BackupView::read(std::function<FolderReading()> work,
                      std::function<void(std::optional<FolderReading>)> apply) {
  auto token = std::make_shared<int>(0);
  reading_ = token;
  applyReading_ = std::move(apply);
  QTimer::singleShot(readGrace, this, [this, token] { finishReading(token, std::nullopt); });
  if (!startDetached(this, std::move(work), [this, token](FolderReading found) {
        finishReading(token, std::move(found));
      })) {
    finishReading(token, std::nullopt);
  }
}

void BackupView::finishReading(const std::shared_ptr<int>& read,
                               std::optional<FolderReading> answer) {
  if (read != reading_) return;
  reading_.reset();
  auto apply = std::move(applyReading_);
  applyReading_ = nullptr;
  apply(std::move(answer));
  rebuild();
}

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
  rebuild();
}

// Runs after whatever changed the toggle has finished.
void BackupView::differentFolderChanged() {
  confirmed_ = false;
  result_.reset();
  message_.clear();
  if (differentFolder_) {
    target_.reset();
    chooseRestoreTarget();
  } else {
    setOriginalTarget();
  }
}

void BackupView::destinationChanged() {
  std::optional<std::string> lastPath;
  if (const auto& destination = settings_.destination()) lastPath = destination->lastPath;
  if (lastPath != lastPath_) {
    lastPath_ = std::move(lastPath);
    confirmed_ = false;
    result_.reset();
    message_.clear();
  }
  rebuild();
}

void BackupView::showSettings() {
  if (busy_ || settingsSheet_) return;
  auto* sheet = new QDialog(this);
  sheet->setObjectName(QStringLiteral("backupSettingsSheet"));
  sheet->setWindowTitle(text("Ajustes de respaldo", "Backup settings"));
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  auto* column = new QVBoxLayout(sheet);
  if (services_.makePreferences) {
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
  sheet->open();
}

QWidget* BackupView::backupBlock() {
  auto* block = new QWidget;
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  const TrashReviewPlan& plan = *plan_;
  column->addWidget(path(qt(plan.scope.root), "scopeRoot"));
  column->addWidget(styled(text("Seleccionados aptos", "Eligible selected items") + ": " +
                               QString::number(plan.items.size()) + " · " +
                               text("Bloqueados fuera del respaldo", "Blocked items excluded") +
                               ": " + QString::number(plan.blocked.size()),
                           TextStyle::headline, "countLine"));
  for (const TrashReviewItem& item : plan.items) {
    const TrashExceptionSummary& exceptions = item.exceptions;
    QString line = qt(item.name);
    if (exceptions.projectEntries + exceptions.symbolicLinks + exceptions.sharedWriteEntries >= 1) {
      line += text(" · excepciones de revisión activadas", " · review exceptions enabled");
    }
    column->addWidget(styled(line, TextStyle::body, "readyItem"));
  }
  for (const TrashReviewFailure& failure : plan.blocked) {
    column->addWidget(warning(caption(qt(failure.message(english_, true)), "blockedItem")));
  }
  column->addWidget(
      styled(text("Se permite una partición ext4, XFS o Btrfs de una unidad física, con permisos "
                  "activos, en unidad externa o partición diferente. Otro subvolumen del mismo "
                  "sistema de archivos no cuenta. Una partición en el "
                  "mismo disco no protege contra su fallo físico. Si no se puede comprobar la "
                  "separación, se bloquea.",
                  "Requires an ext4, XFS or Btrfs partition of a physical drive, with ownership "
                  "enabled, on an external drive or separate partition. Another subvolume of the "
                  "same file system is not enough. A "
                  "partition on the same disk does not protect from disk failure. Unverifiable "
                  "separation is blocked."),
             TextStyle::body, "driveRequirements"));
  if (const auto& destination = settings_.destination()) {
    column->addWidget(path(
        text("Destino configurado", "Configured destination") + ": " + qt(destination->lastPath),
        "configuredDestination"));
    column->addWidget(caption(text("Se usará esta carpeta sin volver a pedir una ubicación.",
                                   "This folder will be used without asking for a location "
                                   "again.")));
  } else {
    QWidget* missing =
        makeSymbolLabel("exclamationmark.triangle",
                        text("Configura una carpeta de respaldo en Ajustes para continuar.",
                             "Set a backup folder in Settings to continue."),
                        TextStyle::body, nullptr);
    missing->setObjectName(QStringLiteral("destinationMissing"));
    if (auto* missingText = missing->findChild<QLabel*>(QStringLiteral("text"))) {
      warning(missingText);
    }
    column->addWidget(missing);
  }
  auto* settings = new QPushButton(text("Ajustes de respaldo…", "Backup settings…"));
  settings->setObjectName(QStringLiteral("backupSettings"));
  settings->setAutoDefault(false);
  connect(settings, &QPushButton::clicked, this, &BackupView::showSettings);
  column->addWidget(settings, 0, Qt::AlignLeft);
  return block;
}

QWidget* BackupView::restoreBlock() {
  auto* block = new QWidget;
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  auto* choose = new QPushButton(text("Elegir respaldo Quarvel…", "Choose Quarvel backup…"));
  choose->setObjectName(QStringLiteral("chooseBackup"));
  choose->setAutoDefault(false);
  connect(choose, &QPushButton::clicked, this, &BackupView::chooseBackup);
  column->addWidget(choose, 0, Qt::AlignLeft);
  if (backup_) column->addWidget(path(qt(*backup_), "backupPath"));
  if (manifest_) {
    const bool image = dockerImage(*manifest_);
    column->addWidget(styled(text("Elementos registrados", "Recorded entries") + ": " +
                                 QString::number(manifest_->entries.size()),
                             TextStyle::body, "recordedEntries"));
    column->addWidget(
        path(text("Origen registrado", "Recorded origin") + ": " + qt(manifest_->source),
             "recordedOrigin"));
    column->addWidget(styled(
        text("Los hashes detectan alteraciones; no certifican quién creó un respaldo. Usa solo "
             "tus propias copias. Los enlaces conservan su destino literal y no respaldan su "
             "contenido externo.",
             "Hashes detect changes; they do not certify who created a backup. Use only your own "
             "copies. Links retain their literal target and do not back up external contents."),
        TextStyle::body, "hashNote"));
    if (image) {
      column->addWidget(warning(
          styled(text("Respaldo de imagen: usa Módulos → Docker → Restaurar imagen respaldada.",
                      "Image backup: use Modules → Docker → Restore backed-up image."),
                 TextStyle::body, "imageNote")));
    }
    auto* different =
        new QCheckBox(text("Restaurar en otra carpeta", "Restore to a different folder"));
    different->setObjectName(QStringLiteral("differentFolder"));
    different->setChecked(differentFolder_);
    different->setEnabled(!image);
    connect(different, &QCheckBox::toggled, this, &BackupView::setDifferentFolder);
    column->addWidget(different);
    if (differentFolder_) {
      auto* change = new QPushButton(text("Cambiar carpeta…", "Change folder…"));
      change->setObjectName(QStringLiteral("changeFolder"));
      change->setAutoDefault(false);
      connect(change, &QPushButton::clicked, this, &BackupView::chooseRestoreTarget);
      column->addWidget(change, 0, Qt::AlignLeft);
      column->addWidget(caption(text("Se recuperará dentro de una carpeta nueva en ese destino.",
                                     "A new recovery folder will be created at this destination."),
                                "destinationCaption"));
    } else {
      column->addWidget(caption(
          text("Destino automático: la ruta original. Si un nombre existe, se conservan ambos; "
               "la copia lleva el sufijo recovered. No se fusionan carpetas ni se sobrescriben "
               "archivos.",
               "Automatic destination: the original location. Existing names are kept; the "
               "recovered copy gets a recovered suffix. Folders are never merged and files are "
               "never overwritten."),
          "destinationCaption"));
    }
    if (target_) column->addWidget(path(qt(target_->root), "targetRoot"));
  }
  return block;
}

QWidget* BackupView::resultBlock() {
  auto* block = new QWidget;
  block->setObjectName(QStringLiteral("resultBlock"));
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  QWidget* done =
      makeSymbolLabel("checkmark.circle",
                      text("Operación completada y verificada", "Operation completed and verified"),
                      TextStyle::body, nullptr);
  done->setObjectName(QStringLiteral("completed"));
  column->addWidget(done);
  column->addWidget(path(qt(*result_), "resultPath"));
  for (const auto& [recorded, used] : recoveredNames_) {
    if (recorded == used) continue;
    column->addWidget(path(qt(recorded) + QStringLiteral(" → ") + qt(used), "recoveredName"));
  }
  if (backupRetired_) {
    QWidget* retired =
        makeSymbolLabel("checkmark.shield",
                        text("Respaldo retirado después de verificar la recuperación",
                             "Backup retired after recovery verification"),
                        TextStyle::body, nullptr);
    retired->setObjectName(QStringLiteral("backupRetired"));
    column->addWidget(retired);
  }
  if (retainedBackup_) {
    column->addWidget(warning(styled(
        text("La recuperación terminó, pero la retirada del respaldo no se completó. No repitas "
             "la restauración para limpiarlo; revisa esta ubicación, que puede contener una "
             "copia parcial:",
             "Recovery completed, but backup retirement did not finish. Do not repeat "
             "restoration to clean it up; inspect this location, which may contain a partial "
             "copy:"),
        TextStyle::body, "retainedWarning")));
    column->addWidget(path(qt(*retainedBackup_), "retainedPath"));
    auto* show = new QPushButton(text("Mostrar respaldo pendiente", "Show remaining backup"));
    show->setObjectName(QStringLiteral("showRetained"));
    show->setAutoDefault(false);
    showInFileManager(show, *retainedBackup_);
    column->addWidget(show, 0, Qt::AlignLeft);
  }
  auto* show = new QPushButton(text("Mostrar en el gestor de archivos", "Show in file manager"));
  show->setObjectName(QStringLiteral("showResult"));
  show->setAutoDefault(false);
  showInFileManager(show, *result_);
  column->addWidget(show, 0, Qt::AlignLeft);
  return block;
}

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
  list->addWidget(restoreMode() ? restoreBlock() : backupBlock());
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
    showInFileManager(show, parentOf(*failedLocation_));
    list->addWidget(show, 0, Qt::AlignLeft);
  }
  if (result_) list->addWidget(resultBlock());
  list->addStretch(1);

  QScrollArea* scroll = scrollArea(inner, "sheetScroll");
  scroll->setEnabled(!busy_ && !reading());
  column->addWidget(scroll, 1);
  column->addWidget(divider());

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
    primary->setAutoDefault(false);
    primary->setEnabled(canRun());
    connect(primary, &QPushButton::clicked, this, &BackupView::run);
    column->addWidget(primary, 0, Qt::AlignLeft);
  }
  column->addWidget(closeButton(text("Cerrar", "Close")), 0, Qt::AlignRight);

  QPointer<QScrollArea> kept(scroll);
  QTimer::singleShot(0, this, [kept, position = scrollPosition_] {
    if (kept) kept->verticalScrollBar()->setValue(position);
  });
}

}  // namespace quarvel
