/*
 * Builds the Trash controls at the end of a column and later turns them on or off without making
 * them again. A rebuild calls keepOpenState() while the old groups still exist, then add(), then
 * update(), since add() leaves the enabled state of its controls alone. Clicks change nothing
 * here: they go out through the two callbacks in Actions, and the outcome comes back as a new
 * TrashPickingPanelState. Between rebuilds only the widget pointers and the two open flags are
 * kept.
 */
#include "UI/Diagnostics/ExplorationTrashGroup.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "UI/Diagnostics/DiagnosticsBlock.h"
#include "UI/Diagnostics/ExplorationPanel.h"
#include "UI/Diagnostics/ResultTexts.h"
#include "UI/Pages/DisclosureGroup.h"
#include "UI/Pages/ModuleWidgets.h"

namespace quarvel {

using namespace diagnosticsBlock;

// A group that was not added, or is already destroyed, reads as null and leaves its flag alone.
// The open state therefore survives a rebuild in which the groups were not shown.
void ExplorationTrashGroup::keepOpenState() {
  if (advancedGroup_) advancedOpen_ = advancedGroup_->isOpen();
  if (backupGroup_) backupOpen_ = backupGroup_->isOpen();
}

// Adds and removes no widget: the spinner, the failure, the orange caption and the
// missing-destination note follow the state only through add(). `busy` counts for the advanced
// review alone; the three buttons depend on `canSelect` and the picked names.
void ExplorationTrashGroup::update(const TrashPickingPanelState& trash, bool busy) {
  if (advancedGroup_) advancedGroup_->setEnabled(!busy && !trash.preparing);
  const bool reviewable = trash.canSelect && !trash.selected.isEmpty();
  if (review_) review_->setEnabled(reviewable);
  // Backup and deletion need all that a plain review needs, and a saved destination too. With 3
  // names picked and no destination, `review_` is on while `backUp_` and `remove_` stay off.
  const bool backupEnabled = reviewable && trash.backupDestinationSaved;
  if (backUp_) backUp_->setEnabled(backupEnabled);
  if (remove_) remove_->setEnabled(backupEnabled);
}

void ExplorationTrashGroup::add(QVBoxLayout* column, QObject* receiver, const Localizer& localizer,
                                const TrashPickingPanelState& trash,
                                const Actions& actions) {
  // Cleared before the early returns below, so that update() skips what this call does not add and
  // cannot reach a widget of the previous build that is still waiting to be destroyed.
  advancedGroup_ = nullptr;
  backupGroup_ = nullptr;
  review_ = nullptr;
  backUp_ = nullptr;
  remove_ = nullptr;
  if (!trash.supportsTrashReview) return;
  // For the widgets that take a QString; secondaryCaption() is given the std::string directly. It
  // holds `localizer` by reference, so it must not be kept in a connection that outlives this
  // call.
  const auto pair = [&](const char* spanish, const char* english) {
    return qt(spanishOrEnglish(localizer, spanish, english));
  };
  QLabel* note = secondaryCaption(spanishOrEnglish(
      localizer,
      "Papelera manual: archivos y subcarpetas de Documentos, Descargas o Escritorio de este "
      "usuario, y la Demo. Home y sus carpetas principales, temporales, ocultos, bibliotecas, "
      "aplicaciones, nube detectada y ubicaciones no verificables permanecen protegidos. Se "
      "requiere revisar todo el contenido seleccionado.",
      "Manual Trash: files and subfolders within this user's Documents, Downloads or Desktop, "
      "plus the Demo. Home and its main folders, temporary files, hidden items, libraries, apps, "
      "detected cloud locations and unverifiable locations remain protected. All selected "
      "contents must be reviewed."));
  note->setObjectName(QStringLiteral("trashNote"));
  column->addWidget(note);
  // Without a scope there is nothing to pick, so the note stands alone and all five pointers stay
  // null.
  if (!trash.scopeExists) return;

  // Advanced review: the exceptions for the next preparation.
  auto* advanced = new QWidget;
  // Made with `advanced` as its parent, the layout is installed there at once, and each widget
  // added to it becomes a child of `advanced`.
  auto* options = new QVBoxLayout(advanced);
  options->setContentsMargins(0, 8, 0, 0);
  options->setSpacing(10);
  QLabel* intro = moduleWidgets::captionLabel();
  intro->setText(
      pair("Excepciones opcionales para esta revisión; no activan borrado ni cambian "
           "permisos.",
           "Optional exceptions for this review; they do not start deletion or change "
           "permissions."));
  options->addWidget(intro);
  auto* project =
      new QCheckBox(pair("Incluir metadatos Git/Node y enlaces dentro de lo "
                         "seleccionado",
                         "Include Git/Node metadata and links inside selected "
                         "folders"));
  project->setObjectName(QStringLiteral("includeProjectItems"));
  // Set from the state before the connection is made, and setChecked() does not emit clicked() in
  // any case: drawing the state never reports a choice.
  project->setChecked(trash.options.includeProjectItems);
  options->addWidget(project);
  options->addWidget(secondaryCaption(spanishOrEnglish(
      localizer,
      "Incluye elementos conocidos como .git y node_modules/.bin. Se moverá el proyecto con su "
      "historial. Los enlaces se trasladan como enlaces; sus destinos no se abren ni se "
      "modifican. Otros ocultos sensibles siguen bloqueados.",
      "Includes known items such as .git and node_modules/.bin. The project and its history "
      "will be moved. Links are moved as links; their targets are never opened or modified. "
      "Other sensitive hidden items remain blocked.")));
  auto* shared = new QCheckBox(pair("Revisar elementos propios con escritura compartida",
                                    "Review your own items with shared write permissions"));
  shared->setObjectName(QStringLiteral("allowOwnedSharedWrite"));
  shared->setChecked(trash.options.allowOwnedSharedWrite);
  options->addWidget(shared);
  options->addWidget(secondaryCaption(spanishOrEnglish(
      localizer,
      "Solo cuando tú eres el propietario. Cierra las apps que los usen y coordina con otros "
      "usuarios. No se cambia ningún permiso ni se solicita administrador.",
      "Only when you are the owner. Close apps using them and coordinate with other users. No "
      "permissions are changed and no administrator privileges are requested.")));
  QLabel* used = moduleWidgets::captionLabel();
  used->setText(
      pair("Las excepciones utilizadas se detallarán antes de confirmar. Sistema, "
           "propietarios ajenos, marcas de bloqueo, aplicaciones, credenciales ocultas "
           "y límites de revisión siguen protegidos.",
           "Used exceptions will be listed before confirmation. System paths, other "
           "owners, lock flags, apps, hidden credentials and review limits remain "
           "protected."));
  options->addWidget(used);
  // Sends the whole options with one field changed, starting from a copy taken at this build. With
  // both off, a click here sends {true, false}. The copy does not follow later changes, so add()
  // has to run again once the options change, or the other check box would send this field's old
  // value.
  QObject::connect(project, &QCheckBox::clicked, receiver,
                   [chosen = actions.optionsChosen, current = trash.options](bool on) {
                     TrashAdvancedOptions changed = current;
                     changed.includeProjectItems = on;
                     chosen(changed);
                   });
  // The counterpart for the other field: if includeProjectItems was on at this build, turning this
  // one on sends both on.
  QObject::connect(shared, &QCheckBox::clicked, receiver,
                   [chosen = actions.optionsChosen, current = trash.options](bool on) {
                     TrashAdvancedOptions changed = current;
                     changed.allowOwnedSharedWrite = on;
                     chosen(changed);
                   });
  auto* advancedGroup = new DisclosureGroup(
      pair("Revisión avanzada · proyectos propios", "Advanced review · your own projects"),
      advanced);
  advancedGroup->setObjectName(QStringLiteral("advancedReview"));
  // Restores what keepOpenState() noted. No signal tracks the opening and closing, so a rebuild
  // without that call would bring back an older state.
  advancedGroup->setOpen(advancedOpen_);
  advancedGroup_ = advancedGroup;
  column->addWidget(advancedGroup);

  // Placed in the column, outside the disclosure, so that active exceptions stay visible while the
  // group is closed.
  if (trash.options.includeProjectItems || trash.options.allowOwnedSharedWrite) {
    QLabel* enabled = moduleWidgets::captionLabel();
    enabled->setObjectName(QStringLiteral("advancedEnabled"));
    enabled->setText(pair("Revisión avanzada activada para esta preparación",
                          "Advanced review enabled for this preparation"));
    // Font and palette are changed as copies and set back, as the widget's own are read-only.
    // WindowText is the role a label draws its text with.
    QFont caption = enabled->font();
    caption.setBold(true);
    enabled->setFont(caption);
    QPalette orange = enabled->palette();
    orange.setColor(QPalette::WindowText, QColor(255, 149, 0));
    enabled->setPalette(orange);
    column->addWidget(enabled);
  }

  auto* review =
      new QPushButton(pair("Revisar selección para Papelera", "Review selection for Trash"));
  review->setObjectName(QStringLiteral("reviewForTrash"));
  review_ = review;
  // The two flags pick the kind of review: (false, false) is plain Trash, (true, false) a backup,
  // (false, true) a permanent deletion. The callback is copied into the connection, so `actions`
  // need not outlive this call, and the connection ends with `receiver`.
  QObject::connect(review, &QPushButton::clicked, receiver,
                   [requested = actions.reviewRequested] { requested(false, false); });
  // The alignment keeps the button at its own width; without it the column would stretch it
  // across.
  column->addWidget(review, 0, Qt::AlignLeft);
  QLabel* destination = secondaryCaption(spanishOrEnglish(
      localizer,
      "Destino: Papelera · no requiere respaldo. Recupera los elementos desde el gestor de "
      "archivos antes de vaciarla.",
      "Destination: Trash · no backup required. Restore items from the file manager before "
      "emptying it."));
  destination->setObjectName(QStringLiteral("trashDestination"));
  column->addWidget(destination);

  auto* backup = new QWidget;
  auto* backupColumn = new QVBoxLayout(backup);
  backupColumn->setContentsMargins(0, 8, 0, 0);
  backupColumn->setSpacing(10);
  // Only the explanation depends on the destination. The two buttons below are added either way,
  // and update() keeps them off until one is saved.
  if (!trash.backupDestinationSaved) {
    QLabel* configure = secondaryCaption(spanishOrEnglish(
        localizer,
        "Para respaldar o eliminar definitivamente, configura primero un destino compatible en "
        "Ajustes. La limpieza a Papelera sigue disponible.",
        "To back up or permanently delete, first configure a compatible destination in "
        "Settings. Cleanup to Trash remains available."));
    configure->setObjectName(QStringLiteral("backupDestinationMissing"));
    backupColumn->addWidget(configure);
  }
  auto* backUp = new QPushButton(pair("Respaldar selección…", "Back up selection…"));
  backUp->setObjectName(QStringLiteral("backUpSelection"));
  backUp_ = backUp;
  QObject::connect(backUp, &QPushButton::clicked, receiver,
                   [requested = actions.reviewRequested] { requested(true, false); });
  backupColumn->addWidget(backUp, 0, Qt::AlignLeft);
  auto* remove = new QPushButton(pair("Eliminar con respaldo…", "Delete with backup…"));
  remove->setObjectName(QStringLiteral("deleteWithBackup"));
  remove_ = remove;
  // Permanent without `forBackup`: the flags are not combined, although the button speaks of a
  // backup.
  QObject::connect(remove, &QPushButton::clicked, receiver,
                   [requested = actions.reviewRequested] { requested(false, true); });
  backupColumn->addWidget(remove, 0, Qt::AlignLeft);
  backupColumn->addWidget(secondaryCaption(spanishOrEnglish(
      localizer,
      "El destino se vuelve a verificar antes de copiar. Si la unidad no está disponible, no se "
      "elimina nada.",
      "The destination is verified again before copying. If the drive is unavailable, nothing "
      "is deleted.")));
  auto* backupGroup =
      new DisclosureGroup(pair("Otras opciones · respaldo", "Other options · backup"), backup);
  backupGroup->setObjectName(QStringLiteral("backupOptions"));
  backupGroup->setOpen(backupOpen_);
  backupGroup_ = backupGroup;
  column->addWidget(backupGroup);

  if (trash.preparing) {
    auto* spinner = new QProgressBar;
    spinner->setObjectName(QStringLiteral("preparingTrash"));
    // Equal minimum and maximum make the bar a busy indicator with no percentage, as the state
    // carries no measure of the preparation.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(160);
    column->addWidget(spinner);
  }
  if (!trash.failure.isEmpty()) {
    QLabel* failure = warningLabel(trash.failure.toStdString());
    failure->setObjectName(QStringLiteral("trashFailure"));
    // Lets the user select the failure's text with the mouse, to copy it elsewhere.
    failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(failure);
  }
}

}  // namespace quarvel
