/*
 * Builds and updates the panel for a folder walk: options, progress, recovery notices, entry
 * lists, Trash group and coverage. display reduces the state to a Shape, calls build only when
 * that differs from the last one built, and then always calls fill, which writes texts, figures
 * and enabled states. Parts links the two: build makes it anew and stores the widgets that change,
 * and fill and the paging buttons read it. Entry rows are made in fill, because their number may
 * change without a rebuild. User choices leave as signals, and the panel follows on the next
 * display.
 */
#include "UI/Diagnostics/ExplorationPanel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "UI/Diagnostics/DiagnosticsBlock.h"
#include "UI/Diagnostics/ExplorationTexts.h"
#include "UI/Diagnostics/ExploredEntryRow.h"
#include "UI/Diagnostics/ResultPaging.h"
#include "UI/Diagnostics/ResultTexts.h"
#include "UI/Diagnostics/TrashPicking.h"
#include "UI/Pages/DisclosureGroup.h"
#include "UI/Pages/ModuleWidgets.h"
#include "UI/Pages/RecoveryFolderText.h"

namespace quarvel {

using namespace diagnosticsBlock;

// What decides which blocks the panel holds. Everything else it shows (the
// counts, the times, the listed entries and how many there are, the page
// label, which controls the busy state turns off) changes in place.
struct ExplorationPanel::Shape {
  bool english = true;
  bool exploreLargeFolders = false;
  bool progress = false;
  std::vector<std::string> recoveryDirectories;
  std::vector<std::string> recoveryItems;
  // Kept even when there are no recovery directories, but the note it stands for is built only
  // under the recovery title.
  bool recoveryOutOfDate = false;
  bool selectAll = false;
  bool folders = false;
  bool filesBlock = false;
  // Depends on the file count, the chosen page and the busy state, so a walk that starts or ends
  // can change the shape through this field alone.
  bool pagingRow = false;
  bool candidateLimit = false;
  bool directoryLimit = false;
  // The Trash picking, whole but for the names on screen, the picked names
  // and whether picking is open, which only change the rows' toggles, the
  // counts and which controls are on.
  bool scopeExists = false;
  bool supportsTrashReview = false;
  // Compared as a whole, so changing one option rebuilds the panel, and with it the Trash group.
  TrashAdvancedOptions options;
  bool preparing = false;
  bool backupDestinationSaved = false;
  QString failure;
  // Compares all fields, so a field added to Shape becomes a reason to rebuild without further
  // code. A value that changes with every snapshot does not belong here, as it would replace the
  // widgets on each progress update.
  bool operator==(const Shape&) const = default;

  static Shape of(const Localizer& localizer, const ExplorationPanelState& state) {
    Shape shape;
    // Asks the localizer to choose between two markers, so the flag follows the same choice as the
    // panel's other texts, and a language change leads to a rebuild that writes the fixed texts
    // again.
    shape.english = spanishOrEnglish(localizer, "es", "en") == "en";
    shape.exploreLargeFolders = state.exploreLargeFolders;
    // Without progress only the options at the top are built. The remaining fields keep their
    // defaults, so a change in the Trash state does not rebuild a panel that shows none of it.
    if (!state.progress) return shape;
    const FolderScanProgress& progress = *state.progress;
    const TrashPickingPanelState& trash = state.trash;
    shape.progress = true;
    shape.recoveryDirectories = progress.recoveryDirectories;
    shape.recoveryItems = progress.recoveryItems;
    shape.recoveryOutOfDate = state.recoveryOutOfDate;
    // Needs at least one shown name, so fill never has to decide whether an empty view counts as
    // fully selected.
    shape.selectAll = trash.scopeExists && !trash.shown.isEmpty();
    shape.folders = !progress.largestFolders.empty();
    // Goes by the number of files counted, not by those listed: with a count of 1 or more and an
    // empty directFiles, the heading and note are still built, above a list that may have no rows.
    shape.filesBlock = progress.directFileCount >= 1;
    // Takes the same three arguments as the paging in fill. Keep them the same, or the row could
    // be missing, or present, against what the page drawn by fill calls for.
    shape.pagingRow = shape.filesBlock && DirectFilePaging::of(progress.directFiles.size(),
                                                               state.directFilePage, state.busy)
                                              .rowShown;
    shape.candidateLimit = progress.candidateLimit;
    shape.directoryLimit = progress.directoryLimit;
    shape.scopeExists = trash.scopeExists;
    shape.supportsTrashReview = trash.supportsTrashReview;
    shape.options = trash.options;
    shape.preparing = trash.preparing;
    shape.backupDestinationSaved = trash.backupDestinationSaved;
    shape.failure = trash.failure;
    return shape;
  }
};

// The widgets whose texts and figures change in place.
struct ExplorationPanel::Parts {
  // Set by every build. The pointers below stay null while build leaves out their block, and fill
  // tests the optional ones before use.
  QCheckBox* explore = nullptr;
  // Null while large-folder exploration is off.
  QCheckBox* exclude = nullptr;
  QLabel* status = nullptr;
  QLabel* budgetNote = nullptr;
  QLabel* summary = nullptr;
  QCheckBox* selectAll = nullptr;
  QLabel* selectionCounts = nullptr;
  // The listed entries, as many rows as there are entries to show.
  QVBoxLayout* folderList = nullptr;
  // In the order of largestFolders: row i shows entry i once resizeRows has matched the two
  // lengths.
  std::vector<ExploredEntryRow*> folders;
  QLabel* filesNote = nullptr;
  QVBoxLayout* fileList = nullptr;
  // Holds the rows of the current page only, so row i shows the file at the page's first index
  // plus i.
  std::vector<ExploredEntryRow*> files;
  // What every row is made with.
  bool toggles = false;
  QString showText;
  QPushButton* previousFiles = nullptr;
  QLabel* filePage = nullptr;
  QPushButton* nextFiles = nullptr;
  // The pages the two paging buttons lead to. fill stores them on each display and the click
  // handlers read them when clicked, so the buttons need no new connection when the page changes.
  std::size_t previousPage = 0;
  std::size_t nextPage = 0;
  QLabel* coverage = nullptr;
  QLabel* limited = nullptr;
  // Off while the walk runs.
  std::vector<QPushButton*> recoveryButtons;
};

// Makes only the layout; the panel stays empty until the first display.
ExplorationPanel::ExplorationPanel(QWidget* parent) : QWidget(parent) {
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(16, 16, 16, 16);
}

// Defined here rather than in the class because destroying the unique pointers to Shape and Parts
// needs their complete types, which exist only in this file.
ExplorationPanel::~ExplorationPanel() = default;

// Gives the rows a widget of their own inside the column, so rows can be added and removed at the
// end of the list without touching the blocks after it. Returns the inner layout; resizeRows gets
// back to the widget through parentWidget().
QVBoxLayout* ExplorationPanel::addEntryList(QVBoxLayout* column) {
  auto* list = new QWidget;
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(column->spacing());
  column->addWidget(list);
  return rows;
}

// Reads toggles and showText from parts_, so build must have set both before the first row is
// made. Folder and file rows share the toggle signal and differ in the reveal signal they are
// connected to.
ExploredEntryRow* ExplorationPanel::makeRow(bool file, QWidget* list) {
  // Made in its list: its controls take the card's style once, as they are
  // made, instead of the whole row taking it again when it is added.
  auto* row = new ExploredEntryRow(
      {.file = file, .toggle = parts_->toggles, .showText = parts_->showText}, list);
  connect(row, &ExploredEntryRow::toggled, this, &ExplorationPanel::trashNameToggled);
  connect(row, &ExploredEntryRow::revealRequested, this,
          file ? &ExplorationPanel::revealFileRequested : &ExplorationPanel::revealFolderRequested);
  return row;
}

// More entries than rows: rows are added after the others; fewer: the last
// ones go. The rows that stay are kept as they are.
void ExplorationPanel::resizeRows(bool file, std::size_t count) {
  // From here on, file only selects which vector and layout are worked on; the two must belong
  // together, because the row's place in the vector is also its place in the layout.
  std::vector<ExploredEntryRow*>& rows = file ? parts_->files : parts_->folders;
  QVBoxLayout* list = file ? parts_->fileList : parts_->folderList;
  while (rows.size() > count) {
    QWidget* row = rows.back();
    // The row leaves the screen and the list now, while its deletion waits for the event loop.
    // With 5 rows and a count of 3, rows 4 and 3 go and rows 0 to 2 keep their widgets.
    row->hide();
    row->setParent(nullptr);
    row->deleteLater();  // its own control may have led here
    rows.pop_back();
  }
  while (rows.size() < count) {
    rows.push_back(makeRow(file, list->parentWidget()));
    list->addWidget(rows.back());
    // Shown at once, not on the next turn of the event loop.
    if (list->parentWidget()->isVisible()) rows.back()->show();
  }
}

void ExplorationPanel::addSelectAll(QVBoxLayout* column) {
  parts_->selectAll = new QCheckBox;
  parts_->selectAll->setObjectName(QStringLiteral("selectAllShown"));
  // Uses clicked, which Qt emits for the user's action and not for setChecked, so the state fill
  // writes into the box does not come back as a choice.
  connect(parts_->selectAll, &QCheckBox::clicked, this, &ExplorationPanel::selectAllShownChosen);
  column->addWidget(parts_->selectAll);
  parts_->selectionCounts = secondaryCaption({});
  parts_->selectionCounts->setObjectName(QStringLiteral("selectionCounts"));
  column->addWidget(parts_->selectionCounts);
}

// Can be called for each new state: when the shape is unchanged, the existing widgets stay and
// only their contents are written, so an open group or a focused control is not replaced by a
// progress update.
void ExplorationPanel::display(const Localizer& localizer, const ExplorationPanelState& state) {
  Shape shape = Shape::of(localizer, state);
  // The first call has no earlier shape and therefore always builds.
  const bool rebuild = !shape_ || *shape_ != shape;
  if (rebuild) {
    build(localizer, state, shape);
    // Stored only after build, which still reads the local shape; the move leaves that one
    // unusable afterwards.
    shape_ = std::make_unique<Shape>(std::move(shape));
    ++rebuilds_;
  }
  // Runs after a rebuild too, because build leaves the changing labels empty, the check boxes
  // unset and the entry lists without rows.
  fill(localizer, state);
  // Comes after fill, so new content is shown with its texts and rows already in place.
  if (rebuild) showContent(content_);
}

void ExplorationPanel::build(const Localizer& localizer, const ExplorationPanelState& state,
                             const Shape& shape) {
  // Must precede replaceContent, as the state to be kept belongs to the widgets about to be
  // replaced.
  trashGroup_.keepOpenState();
  QVBoxLayout* column = replaceContent(layout_, content_, 10);
  // A fresh Parts sets every pointer to null and empties the row vectors, so fill cannot reach
  // widgets of the replaced content.
  parts_ = std::make_unique<Parts>();
  const auto pair = [&](const char* spanish, const char* english) {
    return qt(spanishOrEnglish(localizer, spanish, english));
  };
  parts_->explore = new QCheckBox(
      pair("Explorar carpeta grande (por bloques)", "Explore large folder (in blocks)"));
  parts_->explore->setObjectName(QStringLiteral("exploreLargeFolders"));
  // As with the other check boxes here, clicked keeps fill's setChecked from emitting the signal.
  connect(parts_->explore, &QCheckBox::clicked, this, &ExplorationPanel::exploreLargeFoldersChosen);
  column->addWidget(parts_->explore);
  // This choice is part of Shape, so switching it rebuilds the panel and swaps the exclusion box
  // and long note for the quick-view note.
  if (state.exploreLargeFolders) {
    parts_->exclude = new QCheckBox(
        pair("Omitir carpetas node_modules y vendor", "Skip node_modules and vendor folders"));
    parts_->exclude->setObjectName(QStringLiteral("excludeDependencies"));
    connect(parts_->exclude, &QCheckBox::clicked, this,
            &ExplorationPanel::excludeDependenciesChosen);
    column->addWidget(parts_->exclude);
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
  // Everything below describes a walk. fill returns at the same condition, so it does not touch
  // the parts left null here.
  if (!shape.progress) return;

  parts_->status = headlineLabel({});
  parts_->status->setObjectName(QStringLiteral("explorationStatus"));
  column->addWidget(parts_->status);
  // Shown while a walk waits at its automatic pause.
  parts_->budgetNote = moduleWidgets::wrappedLabel();
  parts_->budgetNote->setObjectName(QStringLiteral("budgetNote"));
  parts_->budgetNote->setText(
      pair("Se alcanzó el presupuesto de este tramo. Continuar abre otro tramo sin reiniciar.",
           "This segment reached its budget. Continue starts another segment without "
           "restarting."));
  column->addWidget(parts_->budgetNote);
  parts_->summary = moduleWidgets::wrappedLabel();
  parts_->summary->setObjectName(QStringLiteral("progressSummary"));
  column->addWidget(parts_->summary);

  if (!shape.recoveryDirectories.empty()) {
    QLabel* title =
        warningLabel(spanishOrEnglish(localizer, "Posibles operaciones de Papelera interrumpidas",
                                      "Possible interrupted Trash operations"));
    title->setObjectName(QStringLiteral("recoveryTitle"));
    title->setFont(moduleWidgets::headlineFont(title->font()));
    column->addWidget(title);
    if (state.recoveryOutOfDate) {
      // The fixed recovery texts are set here and not kept in Parts, since whatever decides them
      // is part of Shape.
      QLabel* stale = warningLabel(recoveryResolvedNote(shape.english).toStdString());
      stale->setObjectName(QStringLiteral("recoveryOutOfDate"));
      stale->setWordWrap(true);
      column->addWidget(stale);
    }
    QLabel* note = moduleWidgets::captionLabel();
    note->setObjectName(QStringLiteral("recoveryNote"));
    note->setText(recoveryFoldersNote(shape.english));
    column->addWidget(note);
    for (std::size_t index = 0; index < shape.recoveryDirectories.size(); ++index) {
      const std::string& name = shape.recoveryDirectories[index];
      // The two lists are matched by position, and the items may be fewer: with 3 directories and
      // 2 items, the third directory gets an empty item, and recoveryItemLine decides what to say
      // about it.
      const std::string item =
          index < shape.recoveryItems.size() ? shape.recoveryItems[index] : std::string();
      QLabel* holds = moduleWidgets::captionLabel();
      holds->setObjectName(QStringLiteral("recoveryItem"));
      holds->setText(recoveryItemLine(item, shape.english));
      column->addWidget(holds);
      auto* button = new QPushButton(pair("Mostrar recuperación: ", "Show recovery: ") + qt(name));
      button->setObjectName(QStringLiteral("revealRecovery"));
      // Remembered so that fill can turn the button off while the walk runs.
      parts_->recoveryButtons.push_back(button);
      connect(button, &QPushButton::clicked, this,
              [this, child = qt(name)] { emit revealFolderRequested(child); });
      column->addWidget(button, 0, Qt::AlignLeft);
    }
  }

  if (shape.selectAll) addSelectAll(column);

  // Set before any row exists: fill makes the rows later in this same display. Both values follow
  // from Shape, so rows kept between rebuilds never need them changed.
  parts_->toggles = shape.scopeExists;
  parts_->showText = pair("Mostrar en el gestor de archivos", "Show in file manager");
  if (shape.folders) {
    column->addWidget(headlineLabel(spanishOrEnglish(
        localizer, "Carpetas de mayor tamaño observado", "Largest observed folders")));
    column->addWidget(secondaryCaption(spanishOrEnglish(
        localizer,
        "Hasta 20 subcarpetas directas. Tamaño lógico de archivos observados, incluye "
        "descendientes. No equivale a espacio recuperable; conserva las exclusiones y cobertura "
        "del recorrido.",
        "Up to 20 immediate subfolders. Logical size of observed files, including descendants. "
        "Not reclaimable space; traversal exclusions and coverage still apply.")));
    // Only the empty list is made here; fill adds the rows and matches their number to the
    // entries.
    parts_->folderList = addEntryList(column);
  }

  if (shape.filesBlock) {
    column->addWidget(headlineLabel(spanishOrEnglish(localizer, "Archivos de la carpeta elegida",
                                                     "Files in the chosen folder")));
    parts_->filesNote = secondaryCaption({});
    parts_->filesNote->setObjectName(QStringLiteral("directFilesNote"));
    column->addWidget(parts_->filesNote);
    parts_->fileList = addEntryList(column);
    if (shape.pagingRow) {
      auto* bar = new QWidget;
      auto* line = new QHBoxLayout(bar);
      line->setContentsMargins(0, 0, 0, 0);
      parts_->previousFiles = new QPushButton(pair("Archivos anteriores", "Previous files"));
      parts_->previousFiles->setObjectName(QStringLiteral("previousFiles"));
      connect(parts_->previousFiles, &QPushButton::clicked, this,
              [this] { emit directFilePageChosen(parts_->previousPage); });
      parts_->filePage = moduleWidgets::plainLabel();
      parts_->filePage->setObjectName(QStringLiteral("filePage"));
      parts_->nextFiles = new QPushButton(pair("Archivos siguientes", "Next files"));
      parts_->nextFiles->setObjectName(QStringLiteral("nextFiles"));
      connect(parts_->nextFiles, &QPushButton::clicked, this,
              [this] { emit directFilePageChosen(parts_->nextPage); });
      line->addWidget(parts_->previousFiles);
      line->addWidget(parts_->filePage);
      line->addWidget(parts_->nextFiles);
      line->addStretch(1);
      column->addWidget(bar);
    }
  }

  // Added whenever there is progress, even without a Trash scope, with the whole picking state.
  // Its callbacks only pass the choice on as the panel's signals; changes that need no rebuild
  // reach the group through update in fill.
  trashGroup_.add(
      column, this, localizer, state.trash,
      {.optionsChosen =
           [this](TrashAdvancedOptions options) { emit advancedOptionsChosen(options); },
       .reviewRequested =
           [this](bool forBackup, bool permanent) {
             emit trashReviewRequested(forBackup, permanent);
           }});

  parts_->coverage = secondaryCaption({});
  parts_->coverage->setObjectName(QStringLiteral("coverageSummary"));
  column->addWidget(parts_->coverage);
  // The label is made empty because its text depends on whether the walk is still running, which
  // is not itself part of Shape; fill writes it.
  if (shape.candidateLimit) {
    parts_->limited = moduleWidgets::wrappedLabel();
    parts_->limited->setObjectName(QStringLiteral("limitedList"));
    column->addWidget(parts_->limited);
  }
  if (shape.directoryLimit) {
    // Fixed text that only a rebuild adds or removes, so no pointer to it is kept.
    QLabel* limit = moduleWidgets::wrappedLabel();
    limit->setObjectName(QStringLiteral("directoryLimit"));
    limit->setText(
        pair("Recorrido detenido al alcanzar 50,000 carpetas; elige una subcarpeta "
             "para reducir el alcance.",
             "Traversal stopped at 50,000 directories; choose a subfolder to narrow "
             "the scope."));
    column->addWidget(limit);
  }
}

// Expects the parts built for this very state's shape, which display ensures by calling build
// first when the shape differs. It adds or removes no blocks, only entry rows.
void ExplorationPanel::fill(const Localizer& localizer, const ExplorationPanelState& state) {
  Parts& parts = *parts_;
  const auto pair = [&](const char* spanish, const char* english) {
    return qt(spanishOrEnglish(localizer, spanish, english));
  };
  const bool busy = state.busy;
  parts.explore->setChecked(state.exploreLargeFolders);
  parts.explore->setEnabled(!busy);
  if (parts.exclude != nullptr) {
    parts.exclude->setChecked(state.excludeDependencies);
    parts.exclude->setEnabled(!busy);
  }
  // Without progress, status, summary and coverage were not built and are null.
  if (!state.progress) return;
  const FolderScanProgress& progress = *state.progress;
  const TrashPickingPanelState& trash = state.trash;

  parts.status->setText(qt(explorationStatusTitle(localizer, progress, state.busy)));
  // Both conditions are needed: a walk waiting at its automatic pause still counts as busy, and
  // once it is over the note about continuing no longer applies.
  parts.budgetNote->setVisible(progress.budgetPause && state.busy);
  parts.summary->setText(qt(progressSummary(localizer, progress)));
  for (QPushButton* button : parts.recoveryButtons) button->setEnabled(!busy);
  trashGroup_.update(trash, busy);

  if (parts.selectAll != nullptr) {
    qsizetype inView = 0;
    // Counts the shown names that are picked. With a, b and c shown and a, c and x picked, the
    // total is 3 and the view has 2 / 3, so the box stays unchecked: x is picked but not on this
    // page.
    for (const QString& name : trash.shown) inView += trash.selected.contains(name) ? 1 : 0;
    parts.selectAll->setText(
        pair("Seleccionar todos los elementos mostrados", "Select all shown items") + " (" +
        QString::number(trash.shown.size()) + ")");
    // Checked only when every shown name is picked; a partial selection reads as unchecked. The
    // box is written on each display, so it follows the picked names and not the last click.
    parts.selectAll->setChecked(inView == trash.shown.size());
    parts.selectAll->setEnabled(trash.canSelect);
    parts.selectionCounts->setText(
        pair("Seleccionados en total", "Total selected") + ": " +
        QString::number(trash.selected.size()) + " · " + pair("En esta vista", "In this view") +
        ": " + QString::number(inView) + " / " + QString::number(trash.shown.size()) + ". " +
        pair("Este control solo cambia los elementos listados en esta página; conserva las "
             "selecciones de otras páginas.",
             "This control only changes items listed on this page; selections on other pages "
             "are retained."));
  }

  // Fills one row of either list. The converted path serves both as the text shown and as the key
  // looked up in the picked names, so the two must use the same spelling.
  const auto show = [&](ExploredEntryRow& row, const std::string& path, std::int64_t bytes,
                        bool pickable, const QString& revealName, const QString& selectName) {
    const QString name = qt(path);
    row.setEntry(name, qt(localizer.fileBytes(bytes)), revealName, selectName);
    row.button()->setEnabled(!busy);
    // Rows made without a Trash scope have no toggle, so there is no picking state to write.
    if (row.toggle() == nullptr) return;
    row.toggle()->setChecked(trash.selected.contains(name));
    // A picked entry stays checked while its toggle is off, so closing the picking does not hide
    // what was chosen.
    row.toggle()->setEnabled(trash.canSelect && pickable);
  };
  // Must come before the loop, which uses the row's index to read largestFolders. Without a folder
  // block both the entries and the rows are empty, and the loop does nothing.
  if (parts.folderList != nullptr) resizeRows(false, progress.largestFolders.size());
  for (std::size_t index = 0; index < parts.folders.size(); ++index) {
    const FolderSize& folder = progress.largestFolders[index];
    show(*parts.folders[index], folder.path, folder.logicalBytes, TrashPicking::pickable(folder),
         pair("Mostrar en el gestor de archivos: ", "Show in file manager: "),
         pair("Seleccionar ", "Select "));
  }

  parts.coverage->setText(qt(coverageSummary(localizer, progress)));
  // Built only when the candidate limit was reached; the wording changes in place when the walk
  // ends.
  if (parts.limited != nullptr) {
    parts.limited->setText(
        busy ? pair("Lista limitada; el análisis continúa contando candidatos y prioriza los de "
                    "mayor tamaño para mostrarlos.",
                    "Limited list; scanning keeps counting candidates and prioritizes larger "
                    "files for display.")
             : pair("Lista limitada: este límite no detuvo el recorrido. Consulta abajo los "
                    "motivos de cobertura parcial y los conteos finales.",
                    "Limited list: this limit did not stop traversal. See the partial-coverage "
                    "reasons and final counts below."));
  }
  // What follows concerns only the file block, so anything meant for every walk has to be written
  // above this return.
  if (parts.filesNote == nullptr) return;
  parts.filesNote->setText(qt(directFilesNote(localizer, progress)));
  const DirectFilePaging paging =
      DirectFilePaging::of(progress.directFiles.size(), state.directFilePage, state.busy);
  // Rows are matched to the current page, not to the whole list: a last page with fewer files
  // drops the rows left over.
  resizeRows(true, paging.count);
  for (std::size_t index = 0; index < parts.files.size(); ++index) {
    // The row index counts within the page and first is where the page starts: with first at 40,
    // row 3 shows directFiles[43]. first + count must stay within directFiles.
    const ImmediateFile& file = progress.directFiles[paging.first + index];
    show(*parts.files[index], file.path, file.logicalBytes, TrashPicking::pickable(file.path),
         pair("Mostrar archivo en el gestor de archivos: ", "Show file in file manager: "),
         pair("Seleccionar archivo ", "Select file "));
  }
  // Present only when the shape asked for the paging row; the two buttons are made together with
  // this label, so one test covers all three.
  if (parts.filePage != nullptr) {
    parts.filePage->setText(pair("Página de archivos", "File page") + " " +
                            QString::number(paging.labelPage) + " / " +
                            QString::number(paging.pageCount));
    parts.previousFiles->setEnabled(paging.previousEnabled);
    parts.nextFiles->setEnabled(paging.nextEnabled);
    // Stored together with the enabled states, so a click leads to the page that belongs to the
    // paging on screen.
    parts.previousPage = paging.previousPage;
    parts.nextPage = paging.nextPage;
  }
}

}  // namespace quarvel
