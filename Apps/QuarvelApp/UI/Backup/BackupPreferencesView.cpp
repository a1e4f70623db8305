/*
 * Builds the backup settings panel and takes a picked folder through a background check into the
 * stored settings. `choose` starts the check on the thread pool, and its result returns through
 * the event loop to `finishChoice`, which saves it or words the refusal. `refresh` brings the
 * widgets in line with the settings, `busy_` and `message_`, and runs after a change to any of
 * them. `busy_` covers the folder check alone; `reportCombinedBusy` joins it with the open sheet
 * before it tells the host.
 */
#include "UI/Backup/BackupPreferencesView.h"

#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QThreadPool>
#include <QVBoxLayout>

#include <expected>
#include <string>
#include <variant>

#include "Platform/LanguageSettingsObject.h"
#include "Platform/SettingsPreferenceStore.h"
#include "Platform/UserLocations.h"
#include "QuarvelBackup/BackupDestinationRecord.h"
#include "UI/Backup/BackupDestinationTexts.h"
#include "UI/Backup/BackupRetentionView.h"
#include "UI/Backup/BackupSettingsObject.h"
#include "UI/Backup/BackupSheetLabels.h"
#include "UI/Pages/DisclosureGroup.h"
#include "UI/Shell/CleanupDestinationView.h"
#include "UI/Shell/TextStyle.h"

namespace quarvel {

namespace {

using backupSheet::named;
using backupSheet::orange;

// The language the app's own setting resolves to now: English unless it is
// Spanish.
bool appLanguageIsEnglish() {
  // The settings object lives only for this call, so the answer is a snapshot: a later change of
  // language does not reach a panel that is already built.
  const LanguageSettingsObject languages(
      std::make_shared<SettingsPreferenceStore>(SettingsPreferenceStore::defaultFilePath()));
  return languages.english();
}

using CheckResult = std::expected<BackupDestinationRecord, BackupDestinationRefusal>;

}  // namespace

BackupPreferencesView::BackupPreferencesView(QWidget* parent)
    : BackupPreferencesView(appLanguageIsEnglish(), BackupSettingsObject::shared(), parent) {}

BackupPreferencesView::BackupPreferencesView(bool english, BackupSettingsObject& settings,
                                             QWidget* parent, BackupSheetServices services)
    : QWidget(parent), english_(english), settings_(settings), services_(services.completed()) {
  setObjectName(QStringLiteral("backupPreferences"));
  // Has to come before the connections and the first `refresh`, which uses the widget pointers
  // without checking them.
  build();
  // Outside a host until one is found when the panel is shown.
  setFixedWidth(standaloneWidth);
  // A change made elsewhere through the same settings object shows here too, as does one this
  // panel stores itself.
  connect(&settings_, &BackupSettingsObject::destinationChanged, this,
          &BackupPreferencesView::refresh);
  connect(&settings_, &BackupSettingsObject::retentionDaysChanged, this,
          &BackupPreferencesView::refresh);
  refresh();
}

BackupPreferencesView::~BackupPreferencesView() {
  // Torn down without being hidden first: the host must not stay locked.
  if (reportedBusy_ && presentation_ && presentation_->busy) presentation_->busy(false);
}

QString BackupPreferencesView::text(const char* spanish, const char* english) const {
  return QString::fromUtf8(english_ ? english : spanish);
}

// Runs once. Widgets are made without a parent and get one from the layout they join. Texts that
// depend on the state stay empty here and are filled by `refresh`.
void BackupPreferencesView::build() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  column->setAlignment(Qt::AlignTop | Qt::AlignLeft);

  column->addWidget(named(
      makeLabel(text("Limpieza y respaldos", "Cleanup and backups"), TextStyle::title2, nullptr),
      "title"));
  column->addWidget(new CleanupDestinationView(english_));

  auto* content = new QWidget;
  auto* inner = new QVBoxLayout(content);
  inner->setContentsMargins(0, 12, 0, 0);
  inner->setSpacing(16);
  inner->addWidget(named(makeLabel(text("Configura una vez la carpeta donde se guardarán los "
                                        "respaldos. No volveremos a pedirla en cada operación.",
                                        "Choose your backup folder once. It will not be requested "
                                        "for each operation."),
                                   TextStyle::body, nullptr),
                         "introduction"));

  auto* destination = new QWidget;
  auto* destinationColumn = new QVBoxLayout(destination);
  destinationColumn->setContentsMargins(0, 0, 0, 0);
  destinationColumn->setSpacing(4);
  path_ = named(makeLabel({}, TextStyle::callout, nullptr), "destinationPath");
  path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  destinationColumn->addWidget(path_);
  pathCaption_ =
      named(makeLabel(text("Se comprobarán la carpeta y la unidad antes de copiar. Si no están "
                           "disponibles, no se utilizará otro destino automáticamente.",
                           "The folder and drive will be checked before copying. If unavailable, "
                           "another destination will not be used automatically."),
                      TextStyle::caption, nullptr),
            "destinationCaption");
  destinationColumn->addWidget(pathCaption_);
  unset_ = makeSymbolLabel("info.circle",
                           text("Sin respaldo configurado · Papelera disponible",
                                "No backup configured · Trash available"),
                           TextStyle::body, nullptr);
  unset_->setObjectName(QStringLiteral("noDestination"));
  // The symbol label is made of several parts, so its text is looked up by object name; if none is
  // found, the colour stays as it was.
  if (auto* label = unset_->findChild<QLabel*>(QStringLiteral("text"))) makeSecondary(*label);
  destinationColumn->addWidget(unset_);
  inner->addWidget(destination);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  chooseButton_ = new QPushButton;
  chooseButton_->setObjectName(QStringLiteral("chooseFolder"));
  connect(chooseButton_, &QPushButton::clicked, this, &BackupPreferencesView::choose);
  buttons->addWidget(chooseButton_);
  clearButton_ = new QPushButton(text("Quitar configuración", "Clear setting"));
  clearButton_->setObjectName(QStringLiteral("clearSetting"));
  connect(clearButton_, &QPushButton::clicked, this, &BackupPreferencesView::clearDestination);
  buttons->addWidget(clearButton_);
  buttons->addStretch(1);
  inner->addLayout(buttons);

  inner->addWidget(named(
      makeLabel(text("Elige una carpeta propia en una partición ext4, XFS o Btrfs de una unidad "
                     "física, con permisos activos. Al respaldar "
                     "se comprobará que está en una unidad externa o partición separada del "
                     "origen. No se modifica el formato ni los permisos de discos.",
                     "Choose your own folder on an ext4, XFS or Btrfs partition of a physical "
                     "drive, with ownership enabled. Each backup "
                     "checks for an external drive or separate partition from the source. Disk "
                     "format and permissions are never changed."),
                TextStyle::caption, nullptr),
      "driveRequirements"));
  QLabel* privacy = named(
      makeLabel(text("La configuración guarda localmente la referencia de la carpeta y la "
                     "identidad de la unidad. No guarda contraseñas, no envía datos y no elimina "
                     "respaldos al cambiarla.",
                     "The folder reference and drive identity are stored locally. No passwords "
                     "are stored, no data is sent, and changing this setting does not delete "
                     "backups."),
                TextStyle::caption, nullptr),
      "storedLocally");
  makeSecondary(*privacy);
  inner->addWidget(privacy);

  retentionDays_ = new QSpinBox;
  retentionDays_->setObjectName(QStringLiteral("retentionDays"));
  // From 90 the arrows give 120, 150 and so on up to 3630; one more step would be 3660 and is held
  // at 3650. A typed value need not fall on a step.
  retentionDays_->setRange(minimumRetentionDays, maximumRetentionDays);
  retentionDays_->setSingleStep(retentionStep);
  retentionDays_->setPrefix(text("Retención para nuevos respaldos", "Retention for new backups") +
                            QStringLiteral(": "));
  retentionDays_->setSuffix(QStringLiteral(" ") + text("días", "days"));
  // A typed value is stored once it is complete, not at every keystroke.
  retentionDays_->setKeyboardTracking(false);
  retentionDays_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  // Connected after `setRange`, which lifts the box's initial 0 to 90 and emits `valueChanged`.
  // With the connection already made, building the panel would overwrite the stored retention with
  // 90.
  connect(retentionDays_, &QSpinBox::valueChanged, this, &BackupPreferencesView::storeRetention);
  inner->addWidget(retentionDays_, 0, Qt::AlignLeft);
  inner->addWidget(named(
      makeLabel(text("Por defecto 90 días. Los cambios no acortan el plazo ya registrado en las "
                     "copias existentes. Retirar una copia vencida siempre exige aprobación.",
                     "Default 90 days. Changes do not shorten the deadline recorded in existing "
                     "backups. Expired copy removal always requires approval."),
                TextStyle::caption, nullptr),
      "retentionNote"));

  reviewButton_ = new QPushButton(text("Revisar respaldos vencidos…", "Review expired backups…"));
  reviewButton_->setObjectName(QStringLiteral("reviewExpired"));
  connect(reviewButton_, &QPushButton::clicked, this, &BackupPreferencesView::reviewExpiredBackups);
  inner->addWidget(reviewButton_, 0, Qt::AlignLeft);

  disclosure_ = new DisclosureGroup(
      text("Respaldo opcional · configurar destino", "Optional backup · configure destination"),
      content);
  disclosure_->setObjectName(QStringLiteral("optionalBackup"));
  column->addWidget(disclosure_);

  progress_ = new QProgressBar;
  progress_->setObjectName(QStringLiteral("progress"));
  // A range of 0 to 0 makes Qt show a moving bar with no percentage, since the check reports no
  // progress.
  progress_->setRange(0, 0);
  progress_->setTextVisible(false);
  progress_->setMaximumWidth(160);
  column->addWidget(progress_);

  messageLabel_ = named(makeLabel({}, TextStyle::body, nullptr), "message");
  QPalette palette = messageLabel_->palette();
  palette.setColor(QPalette::WindowText, orange);
  messageLabel_->setPalette(palette);
  column->addWidget(messageLabel_);
}

// Sets every state-dependent widget from scratch, so it may run repeatedly and in any state once
// `build` is done.
void BackupPreferencesView::refresh() {
  const auto& destination = settings_.destination();
  const bool configured = destination.has_value();
  // The stored path is bytes in the file system's encoding; `decodeName` is the counterpart of the
  // `encodeName` in `choose`.
  path_->setText(configured ? QFile::decodeName(QByteArray::fromStdString(destination->lastPath))
                            : QString());
  path_->setVisible(configured);
  pathCaption_->setVisible(configured);
  unset_->setVisible(!configured);
  chooseButton_->setText(configured ? text("Cambiar carpeta…", "Change folder…")
                                    : text("Configurar carpeta…", "Set backup folder…"));
  chooseButton_->setEnabled(!busy_);
  clearButton_->setVisible(configured);
  clearButton_->setEnabled(!busy_);
  // `reviewExpiredBackups` tests the same conditions itself, because it can also be called without
  // the button.
  reviewButton_->setEnabled(configured && !busy_);
  {
    // Showing the stored value must not count as an edit. Without the blocker, `setValue` would
    // run `storeRetention`, and a stored value outside the range would be written back as the
    // limit the box holds it to.
    const QSignalBlocker blocker(retentionDays_);
    retentionDays_->setValue(static_cast<int>(settings_.retentionDays()));
  }
  progress_->setVisible(busy_);
  messageLabel_->setText(message_);
  messageLabel_->setVisible(!message_.isEmpty());
}

void BackupPreferencesView::storeRetention(int days) {
  // A value out of range is dropped, not moved to the nearest limit.
  if (days < minimumRetentionDays || days > maximumRetentionDays) return;
  settings_.settings().setRetentionDays(days);
}

void BackupPreferencesView::setBusy(bool busy) {
  // Set before the two calls below, since both read it.
  busy_ = busy;
  refresh();
  reportCombinedBusy();
}

void BackupPreferencesView::setMessage(const QString& message) {
  message_ = message;
  refresh();
}

void BackupPreferencesView::reportCombinedBusy() {
  // The host hears one combined state, and only when it changes, so it is not released when the
  // check ends while the sheet is open. `reportedBusy_` is updated even when there is no host to
  // tell.
  const bool combined = busy_ || !retention_.isNull();
  if (combined == reportedBusy_) return;
  reportedBusy_ = combined;
  if (presentation_ && presentation_->busy) presentation_->busy(combined);
}

void BackupPreferencesView::clearDestination() {
  settings_.settings().clearDestination();
  setMessage(text("Se quitó la configuración. Tus respaldos no se borraron.",
                  "Setting cleared. Your backups were not deleted."));
}

void BackupPreferencesView::choose() {
  const std::optional<QString> picked = services_.chooseFolder(this, english_);
  // A cancelled dialog leaves the setting, the message and the busy state as they were.
  if (!picked || picked->isEmpty()) return;
  // Cleared directly because `setBusy` refreshes the panel straight after, so the old message goes
  // as the progress bar appears.
  message_.clear();
  setBusy(true);
  // The panel may be destroyed while the check runs. The worker only carries this pointer; it is
  // tested on the main thread, where widgets are destroyed.
  QPointer<BackupPreferencesView> panel(this);
  // The folder, probe and home are copied into the task, so the worker never reads the panel's
  // members.
  QThreadPool::globalInstance()->start([panel, folder = QFile::encodeName(*picked).toStdString(),
                                        probe = services_.probe, home = services_.home] {
    // The shared pointer lets both lambdas hold the result without copying the record. A home
    // given by the services wins over the current user's.
    auto result = std::make_shared<CheckResult>(
        BackupDestinationRecord::check(folder, probe, home ? home : UserLocations::current().home));
    // The application object receives the call, so the result reaches the main thread without the
    // worker touching a panel that may be gone.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [panel, result] {
          // A panel that is gone saves nothing: the previous setting stays.
          if (!panel) return;
          panel->finishChoice(std::move(*result));
        },
        Qt::QueuedConnection);
  });
}

void BackupPreferencesView::finishChoice(
    std::expected<BackupDestinationRecord, BackupDestinationRefusal> result) {
  // Set directly, not through `setBusy`, so that one refresh at the end shows the idle state and
  // the new message together.
  busy_ = false;
  const QString kept =
      text("La configuración anterior se conserva.", "The previous setting is kept.");
  const QString couldNotSave = text(
      "No se pudo guardar ese destino. Comprueba conexión, una partición ext4, XFS o "
      "Btrfs de una unidad física, permisos activos y una "
      "carpeta propia sin enlaces o permisos compartidos. La configuración anterior se "
      "conserva.",
      "Could not save that destination. Check connection, an ext4, XFS or Btrfs partition "
      "of a physical drive, ownership enabled and "
      "your own folder without links or shared permissions. The previous setting is kept.");
  if (result) {
    // Passing the check is not enough: if the save fails, the user gets the same general text as
    // for a refusal with no named cause.
    if (settings_.settings().save(*result)) {
      message_ = text("Carpeta guardada. Se usará en los siguientes respaldos.",
                      "Folder saved. It will be used for future backups.");
    } else {
      message_ = couldNotSave;
    }
  } else if (const auto* issue = std::get_if<BackupVolumeIssue>(&result.error().cause)) {
    // The drive's own message already names what was found.
    message_ = QString::fromStdString(issue->message(english_)) + QStringLiteral(" ") + kept;
  } else {
    // Only refusals without a volume issue come here. The general advice is shown first, with the
    // cause on a line of its own when there is one.
    const QString cause = backup_destination_texts::causeLine(result.error(), english_);
    message_ = cause.isEmpty() ? couldNotSave : couldNotSave + QStringLiteral("\n") + cause;
  }
  refresh();
  reportCombinedBusy();
}

void BackupPreferencesView::reviewExpiredBackups() {
  // Allows one sheet at a time, none during a folder check and none without a destination.
  if (retention_ || busy_ || !settings_.destination()) return;
  auto* sheet = new BackupRetentionView(english_, this, services_);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  // Assigned before the report below, which counts a non-null sheet as busy.
  retention_ = sheet;
  // Deletion on close is deferred, so `retention_` can still point to the sheet when `finished`
  // arrives. It is cleared by hand so that the report sees no sheet, and only if it has not been
  // given another one.
  connect(sheet, &QDialog::finished, this, [this, sheet] {
    if (retention_ == sheet) retention_ = nullptr;
    reportCombinedBusy();
  });
  reportCombinedBusy();
  // `open` returns at once, so what follows the sheet's closing is done in the `finished` handler.
  sheet->open();
}

void BackupPreferencesView::findHost() {
  // Looked up again at each show the program makes, since the panel may have been moved to another
  // parent.
  presentation_ = ModulePresentation::find(*this);
  if (presentation_) {
    // `setFixedWidth` set both the minimum and the maximum, so both must be undone before the
    // panel can fill the page.
    setMinimumWidth(0);
    setMaximumWidth(QWIDGETSIZE_MAX);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  } else {
    setFixedWidth(standaloneWidth);
  }
  updateGeometry();
}

void BackupPreferencesView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous events come from the window system, for example when a minimised window is
  // restored; the host is still the same then.
  if (event->spontaneous()) return;
  findHost();
  // Forgets what was last reported, so a check still running from before is announced to the host
  // just found. An idle panel sends nothing, as false equals false.
  reportedBusy_ = false;
  reportCombinedBusy();
}

void BackupPreferencesView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A minimised window is not a panel left.
  if (event->spontaneous()) return;
  // The host is freed even if a check is still running. `busy_` keeps its value, so the next show
  // can report it again.
  reportedBusy_ = false;
  if (presentation_ && presentation_->busy) presentation_->busy(false);
}

}  // namespace quarvel
