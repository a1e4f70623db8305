#include "UI/Diagnostics/ExplorationPanel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "UI/Diagnostics/DiagnosticsBlock.h"
#include "UI/Diagnostics/ExplorationTexts.h"
#include "UI/Diagnostics/ResultPaging.h"
#include "UI/Diagnostics/ResultTexts.h"
#include "UI/Diagnostics/TrashPicking.h"
#include "UI/Pages/DisclosureGroup.h"
#include "UI/Pages/ModuleWidgets.h"
#include "UI/Pages/RecoveryFolderText.h"
#include "UI/Shell/SymbolIcons.h"

namespace quarvel {

using namespace diagnosticsBlock;

namespace {

// A name, its size and a reveal button, in one row.
QWidget* entryRow(const std::string& name, const std::string& size, bool withIcon,
                  const QString& buttonText, const QString& accessibleName, bool busy,
                  QPushButton*& button, QCheckBox* toggle) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("entryRow"));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  if (toggle != nullptr) line->addWidget(toggle);
  if (withIcon) {
    auto* icon = new QLabel;
    icon->setPixmap(SymbolIcons::icon("doc").pixmap(16, 16));
    line->addWidget(icon);
  }
  QLabel* nameLabel = moduleWidgets::plainLabel(qt(name));
  nameLabel->setObjectName(QStringLiteral("entryName"));
  nameLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  line->addWidget(nameLabel);
  line->addStretch(1);
  QLabel* sizeLabel = moduleWidgets::plainLabel(qt(size));
  sizeLabel->setObjectName(QStringLiteral("entrySize"));
  line->addWidget(sizeLabel);
  button = new QPushButton(buttonText);
  button->setAccessibleName(accessibleName + qt(name));
  button->setEnabled(!busy);
  line->addWidget(button);
  return row;
}

}  // namespace

ExplorationPanel::ExplorationPanel(QWidget* parent) : QWidget(parent) {
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(16, 16, 16, 16);
}

QCheckBox* ExplorationPanel::trashToggle(const QString& name, const QString& accessibleName,
                                         bool enabled, const TrashPickingPanelState& trash) {
  if (!trash.scopeExists) return nullptr;
  // The label stays hidden; the name is read by accessibility only.
  auto* toggle = new QCheckBox;
  toggle->setObjectName(QStringLiteral("trashToggle"));
  toggle->setAccessibleName(accessibleName + name);
  toggle->setToolTip(accessibleName + name);
  toggle->setChecked(trash.selected.contains(name));
  toggle->setEnabled(enabled);
  connect(toggle, &QCheckBox::clicked, this,
          [this, name](bool on) { emit trashNameToggled(name, on); });
  return toggle;
}

void ExplorationPanel::addSelectAll(QVBoxLayout* column, const Localizer& localizer,
                                    const TrashPickingPanelState& trash) {
  if (!trash.scopeExists || trash.shown.isEmpty()) return;
  const auto pair = [&](const char* spanish, const char* english) {
    return qt(spanishOrEnglish(localizer, spanish, english));
  };
  qsizetype inView = 0;
  for (const QString& name : trash.shown) inView += trash.selected.contains(name) ? 1 : 0;
  auto* all =
      new QCheckBox(pair("Seleccionar todos los elementos mostrados", "Select all shown items") +
                    " (" + QString::number(trash.shown.size()) + ")");
  all->setObjectName(QStringLiteral("selectAllShown"));
  all->setChecked(inView == trash.shown.size());
  all->setEnabled(trash.canSelect);
  connect(all, &QCheckBox::clicked, this, &ExplorationPanel::selectAllShownChosen);
  column->addWidget(all);
  QLabel* counts = secondaryCaption(
      (pair("Seleccionados en total", "Total selected") + ": " +
       QString::number(trash.selected.size()) + " · " + pair("En esta vista", "In this view") +
       ": " + QString::number(inView) + " / " + QString::number(trash.shown.size()) + ". " +
       pair("Este control solo cambia los elementos listados en esta página; conserva las "
            "selecciones de otras páginas.",
            "This control only changes items listed on this page; selections on other pages "
            "are retained."))
          .toStdString());
  counts->setObjectName(QStringLiteral("selectionCounts"));
  column->addWidget(counts);
}

void ExplorationPanel::addTrashGroup(QVBoxLayout* column, const Localizer& localizer,
                                     const TrashPickingPanelState& trash, bool busy) {
  if (!trash.supportsTrashReview) return;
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
  if (!trash.scopeExists) return;

  // Advanced review: the exceptions for the next preparation.
  auto* advanced = new QWidget;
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
  connect(project, &QCheckBox::clicked, this, [this, current = trash.options](bool on) {
    TrashAdvancedOptions changed = current;
    changed.includeProjectItems = on;
    emit advancedOptionsChosen(changed);
  });
  connect(shared, &QCheckBox::clicked, this, [this, current = trash.options](bool on) {
    TrashAdvancedOptions changed = current;
    changed.allowOwnedSharedWrite = on;
    emit advancedOptionsChosen(changed);
  });
  auto* advancedGroup = new DisclosureGroup(
      pair("Revisión avanzada · proyectos propios", "Advanced review · your own projects"),
      advanced);
  advancedGroup->setObjectName(QStringLiteral("advancedReview"));
  advancedGroup->setOpen(advancedOpen_);
  advancedGroup->setEnabled(!busy && !trash.preparing);
  advancedGroup_ = advancedGroup;
  column->addWidget(advancedGroup);

  if (trash.options.includeProjectItems || trash.options.allowOwnedSharedWrite) {
    QLabel* enabled = moduleWidgets::captionLabel();
    enabled->setObjectName(QStringLiteral("advancedEnabled"));
    enabled->setText(pair("Revisión avanzada activada para esta preparación",
                          "Advanced review enabled for this preparation"));
    QFont caption = enabled->font();
    caption.setBold(true);
    enabled->setFont(caption);
    QPalette orange = enabled->palette();
    orange.setColor(QPalette::WindowText, QColor(255, 149, 0));
    enabled->setPalette(orange);
    column->addWidget(enabled);
  }

  const bool reviewable = trash.canSelect && !trash.selected.isEmpty();
  auto* review =
      new QPushButton(pair("Revisar selección para Papelera", "Review selection for Trash"));
  review->setObjectName(QStringLiteral("reviewForTrash"));
  review->setEnabled(reviewable);
  connect(review, &QPushButton::clicked, this, [this] { emit trashReviewRequested(false, false); });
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
  const bool backupEnabled = reviewable && trash.backupDestinationSaved;
  auto* backUp = new QPushButton(pair("Respaldar selección…", "Back up selection…"));
  backUp->setObjectName(QStringLiteral("backUpSelection"));
  backUp->setEnabled(backupEnabled);
  connect(backUp, &QPushButton::clicked, this, [this] { emit trashReviewRequested(true, false); });
  backupColumn->addWidget(backUp, 0, Qt::AlignLeft);
  auto* remove = new QPushButton(pair("Eliminar con respaldo…", "Delete with backup…"));
  remove->setObjectName(QStringLiteral("deleteWithBackup"));
  remove->setEnabled(backupEnabled);
  connect(remove, &QPushButton::clicked, this, [this] { emit trashReviewRequested(false, true); });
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
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(160);
    column->addWidget(spinner);
  }
  if (!trash.failure.isEmpty()) {
    QLabel* failure = warningLabel(trash.failure.toStdString());
    failure->setObjectName(QStringLiteral("trashFailure"));
    failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(failure);
  }
}

void ExplorationPanel::display(const Localizer& localizer, const ExplorationPanelState& state) {
  if (advancedGroup_) advancedOpen_ = advancedGroup_->isOpen();
  if (backupGroup_) backupOpen_ = backupGroup_->isOpen();
  QVBoxLayout* column = replaceContent(layout_, content_, 10);
  const auto pair = [&](const char* spanish, const char* english) {
    return qt(spanishOrEnglish(localizer, spanish, english));
  };
  const bool busy = state.busy;

  auto* explore = new QCheckBox(
      pair("Explorar carpeta grande (por bloques)", "Explore large folder (in blocks)"));
  explore->setObjectName(QStringLiteral("exploreLargeFolders"));
  explore->setChecked(state.exploreLargeFolders);
  explore->setEnabled(!busy);
  connect(explore, &QCheckBox::clicked, this, &ExplorationPanel::exploreLargeFoldersChosen);
  column->addWidget(explore);
  if (state.exploreLargeFolders) {
    auto* exclude = new QCheckBox(
        pair("Omitir carpetas node_modules y vendor", "Skip node_modules and vendor folders"));
    exclude->setObjectName(QStringLiteral("excludeDependencies"));
    exclude->setChecked(state.excludeDependencies);
    exclude->setEnabled(!busy);
    connect(exclude, &QCheckBox::clicked, this, &ExplorationPanel::excludeDependenciesChosen);
    column->addWidget(exclude);
    column->addWidget(secondaryCaption(spanishOrEnglish(
        localizer,
        "Solo metadatos. Pausa automática cada 250,000 entradas o 2 minutos por tramo. Pausar "
        "conserva la sesión en memoria; cerrar la app la termina. No se siguen enlaces ni se "
        "cruzan sistemas de archivos. Las carpetas ocultas, Library y paquetes se omiten. "
        "Cambios en disco durante el recorrido pueden producir un resultado parcial.",
        "Metadata only. Automatic pause every 250,000 entries or 2 minutes per segment. Pausing "
        "keeps the session in memory; quitting ends it. No symlinks or filesystem crossings. "
        "Hidden folders, Library and packages are skipped. Changes on disk during traversal "
        "may produce a partial result.")));
  } else {
    column->addWidget(secondaryCaption(spanishOrEnglish(
        localizer,
        "Vista rápida: hasta 10,000 entradas, 5 segundos y profundidad 8; devuelve hasta 20 "
        "candidatos.",
        "Quick view: up to 10,000 entries, 5 seconds and depth 8; returns up to 20 "
        "candidates.")));
  }
  if (!state.progress) {
    showContent(content_);
    return;
  }
  const FolderScanProgress& progress = *state.progress;

  QLabel* status = headlineLabel(explorationStatusTitle(localizer, progress, busy));
  status->setObjectName(QStringLiteral("explorationStatus"));
  column->addWidget(status);
  if (progress.budgetPause && busy) {
    QLabel* budget = moduleWidgets::wrappedLabel();
    budget->setObjectName(QStringLiteral("budgetNote"));
    budget->setText(pair(
        "Se alcanzó el presupuesto de este tramo. Continuar abre otro tramo sin reiniciar.",
        "This segment reached its budget. Continue starts another segment without restarting."));
    column->addWidget(budget);
  }
  QLabel* summary = moduleWidgets::wrappedLabel();
  summary->setObjectName(QStringLiteral("progressSummary"));
  summary->setText(qt(progressSummary(localizer, progress)));
  column->addWidget(summary);

  if (!progress.recoveryDirectories.empty()) {
    QLabel* title =
        warningLabel(spanishOrEnglish(localizer, "Posibles operaciones de Papelera interrumpidas",
                                      "Possible interrupted Trash operations"));
    title->setObjectName(QStringLiteral("recoveryTitle"));
    title->setFont(moduleWidgets::headlineFont(title->font()));
    column->addWidget(title);
    const bool english = spanishOrEnglish(localizer, "es", "en") == "en";
    if (state.recoveryOutOfDate) {
      QLabel* stale = warningLabel(recoveryResolvedNote(english).toStdString());
      stale->setObjectName(QStringLiteral("recoveryOutOfDate"));
      stale->setWordWrap(true);
      column->addWidget(stale);
    }
    QLabel* note = moduleWidgets::captionLabel();
    note->setObjectName(QStringLiteral("recoveryNote"));
    note->setText(recoveryFoldersNote(english));
    column->addWidget(note);
    for (std::size_t index = 0; index < progress.recoveryDirectories.size(); ++index) {
      const std::string& name = progress.recoveryDirectories[index];
      const std::string item =
          index < progress.recoveryItems.size() ? progress.recoveryItems[index] : std::string();
      QLabel* holds = moduleWidgets::captionLabel();
      holds->setObjectName(QStringLiteral("recoveryItem"));
      holds->setText(recoveryItemLine(item, english));
      column->addWidget(holds);
      auto* button = new QPushButton(pair("Mostrar recuperación: ", "Show recovery: ") + qt(name));
      button->setObjectName(QStringLiteral("revealRecovery"));
      button->setEnabled(!busy);
      connect(button, &QPushButton::clicked, this,
              [this, child = qt(name)] { emit revealFolderRequested(child); });
      column->addWidget(button, 0, Qt::AlignLeft);
    }
  }

  const TrashPickingPanelState& trash = state.trash;
  addSelectAll(column, localizer, trash);

  const QString showText = pair("Mostrar en el gestor de archivos", "Show in file manager");
  if (!progress.largestFolders.empty()) {
    column->addWidget(headlineLabel(spanishOrEnglish(
        localizer, "Carpetas de mayor tamaño observado", "Largest observed folders")));
    column->addWidget(secondaryCaption(spanishOrEnglish(
        localizer,
        "Hasta 20 subcarpetas directas. Tamaño lógico de archivos observados, incluye "
        "descendientes. No equivale a espacio recuperable; conserva las exclusiones y cobertura "
        "del recorrido.",
        "Up to 20 immediate subfolders. Logical size of observed files, including descendants. "
        "Not reclaimable space; traversal exclusions and coverage still apply.")));
    for (const FolderSize& folder : progress.largestFolders) {
      QPushButton* button = nullptr;
      QCheckBox* toggle = trashToggle(qt(folder.path), pair("Seleccionar ", "Select "),
                                      trash.canSelect && TrashPicking::pickable(folder), trash);
      QWidget* row =
          entryRow(folder.path, localizer.fileBytes(folder.logicalBytes), false, showText,
                   pair("Mostrar en el gestor de archivos: ", "Show in file manager: "), busy,
                   button, toggle);
      row->setObjectName(QStringLiteral("folderRow"));
      connect(button, &QPushButton::clicked, this,
              [this, child = qt(folder.path)] { emit revealFolderRequested(child); });
      column->addWidget(row);
    }
  }

  if (progress.directFileCount >= 1) {
    column->addWidget(headlineLabel(spanishOrEnglish(localizer, "Archivos de la carpeta elegida",
                                                     "Files in the chosen folder")));
    QLabel* note = secondaryCaption(directFilesNote(localizer, progress));
    note->setObjectName(QStringLiteral("directFilesNote"));
    column->addWidget(note);
    const DirectFilePaging paging =
        DirectFilePaging::of(progress.directFiles.size(), state.directFilePage, busy);
    for (std::size_t index = paging.first; index < paging.first + paging.count; ++index) {
      const ImmediateFile& file = progress.directFiles[index];
      QPushButton* button = nullptr;
      QCheckBox* toggle = trashToggle(qt(file.path), pair("Seleccionar archivo ", "Select file "),
                                      trash.canSelect && TrashPicking::pickable(file.path), trash);
      QWidget* row = entryRow(
          file.path, localizer.fileBytes(file.logicalBytes), true, showText,
          pair("Mostrar archivo en el gestor de archivos: ", "Show file in file manager: "), busy,
          button, toggle);
      row->setObjectName(QStringLiteral("fileRow"));
      connect(button, &QPushButton::clicked, this,
              [this, name = qt(file.path)] { emit revealFileRequested(name); });
      column->addWidget(row);
    }
    if (paging.rowShown) {
      auto* bar = new QWidget;
      auto* line = new QHBoxLayout(bar);
      line->setContentsMargins(0, 0, 0, 0);
      auto* previous = new QPushButton(pair("Archivos anteriores", "Previous files"));
      previous->setObjectName(QStringLiteral("previousFiles"));
      previous->setEnabled(paging.previousEnabled);
      connect(previous, &QPushButton::clicked, this,
              [this, page = paging.previousPage] { emit directFilePageChosen(page); });
      QLabel* label = moduleWidgets::plainLabel(pair("Página de archivos", "File page") + " " +
                                                QString::number(paging.labelPage) + " / " +
                                                QString::number(paging.pageCount));
      label->setObjectName(QStringLiteral("filePage"));
      auto* next = new QPushButton(pair("Archivos siguientes", "Next files"));
      next->setObjectName(QStringLiteral("nextFiles"));
      next->setEnabled(paging.nextEnabled);
      connect(next, &QPushButton::clicked, this,
              [this, page = paging.nextPage] { emit directFilePageChosen(page); });
      line->addWidget(previous);
      line->addWidget(label);
      line->addWidget(next);
      line->addStretch(1);
      column->addWidget(bar);
    }
  }

  addTrashGroup(column, localizer, trash, busy);

  QLabel* coverage = secondaryCaption(coverageSummary(localizer, progress));
  coverage->setObjectName(QStringLiteral("coverageSummary"));
  column->addWidget(coverage);
  if (progress.candidateLimit) {
    QLabel* limited = moduleWidgets::wrappedLabel();
    limited->setObjectName(QStringLiteral("limitedList"));
    limited->setText(
        busy ? pair("Lista limitada; el análisis continúa contando candidatos y prioriza los de "
                    "mayor tamaño para mostrarlos.",
                    "Limited list; scanning keeps counting candidates and prioritizes larger "
                    "files for display.")
             : pair("Lista limitada: este límite no detuvo el recorrido. Consulta abajo los "
                    "motivos de cobertura parcial y los conteos finales.",
                    "Limited list: this limit did not stop traversal. See the partial-coverage "
                    "reasons and final counts below."));
    column->addWidget(limited);
  }
  if (progress.directoryLimit) {
    QLabel* limit = moduleWidgets::wrappedLabel();
    limit->setObjectName(QStringLiteral("directoryLimit"));
    limit->setText(
        pair("Recorrido detenido al alcanzar 50,000 carpetas; elige una subcarpeta "
             "para reducir el alcance.",
             "Traversal stopped at 50,000 directories; choose a subfolder to narrow "
             "the scope."));
    column->addWidget(limit);
  }
  showContent(content_);
}

}  // namespace quarvel
