#include "UI/Diagnostics/ExplorationPanel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "UI/Diagnostics/DiagnosticsBlock.h"
#include "UI/Diagnostics/ExplorationTexts.h"
#include "UI/Diagnostics/ResultPaging.h"
#include "UI/Diagnostics/ResultTexts.h"
#include "UI/Modules/ModuleWidgets.h"
#include "UI/Shell/SymbolIcons.h"

namespace quarvel {

using namespace diagnosticsBlock;

namespace {

// A name, its size and a reveal button, in one row.
QWidget* entryRow(const std::string& name, const std::string& size, bool withIcon,
                  const QString& buttonText, const QString& accessibleName, bool busy,
                  QPushButton*& button) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("entryRow"));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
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

void ExplorationPanel::display(const Localizer& localizer, const ExplorationPanelState& state) {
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
  if (!state.progress) return;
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
    QLabel* note = moduleWidgets::captionLabel();
    note->setText(pair(
        "Revisa estas carpetas en Finder y la Papelera. Pueden contener datos o un registro "
        "RECUPERACION.json. No las elimines sin comprobarlo; no se limpian automáticamente. Se "
        "muestran hasta 20 dentro del alcance observado.",
        "Inspect these folders in Finder and check Trash. They may contain data or "
        "RECUPERACION.json. Do not delete without checking; they are never automatically "
        "cleaned. Up to 20 are shown within the observed scope."));
    column->addWidget(note);
    for (const std::string& name : progress.recoveryDirectories) {
      auto* button = new QPushButton(pair("Mostrar recuperación: ", "Show recovery: ") + qt(name));
      button->setObjectName(QStringLiteral("revealRecovery"));
      button->setEnabled(!busy);
      connect(button, &QPushButton::clicked, this,
              [this, child = qt(name)] { emit revealFolderRequested(child); });
      column->addWidget(button, 0, Qt::AlignLeft);
    }
  }

  const QString showText = pair("Mostrar en Finder", "Show in Finder");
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
      QWidget* row =
          entryRow(folder.path, localizer.fileBytes(folder.logicalBytes), false, showText,
                   pair("Mostrar en Finder: ", "Show in Finder: "), busy, button);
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
      QWidget* row =
          entryRow(file.path, localizer.fileBytes(file.logicalBytes), true, showText,
                   pair("Mostrar archivo en Finder: ", "Show file in Finder: "), busy, button);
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
}

}  // namespace quarvel
