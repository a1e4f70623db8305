/*
 * Shows how a finished move went: a headline with the moved count, details when something stayed
 * behind, and the original paths for recovery. The counts are taken once from the results before
 * the widgets are built, and both the texts and the choice of sections follow from them. The
 * recovery paths are read from the same results, so the two parts describe the same move.
 */
#include "UI/CacheCleanup/CleanupOutcomeView.h"

#include <QLabel>
#include <QVBoxLayout>

#include "UI/CacheCleanup/CleanupTexts.h"
#include "UI/CacheCleanup/CleanupWidgets.h"
#include "UI/Pages/DisclosureGroup.h"
#include "UI/Shell/OutcomeHeadline.h"
#include "UI/Shell/TextStyle.h"

namespace quarvel {

using cleanup_texts::pick;
using namespace cleanup_widgets;

CleanupOutcomeView::CleanupOutcomeView(bool english, CleaningCategory category,
                                       const std::vector<CacheCleanupBatchResult>& results,
                                       QWidget* parent)
    : QWidget(parent), counts_(cleanup_screen::outcomeCounts(results)) {
  setObjectName(QStringLiteral("outcome"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  // Moved and total are also passed as numbers, beside the text that already contains them, so the
  // headline helper can judge how complete the move was.
  QWidget* inTrash = makeOutcomeHeadline("trash",
                                         pick(english, "In Trash: ", "En Papelera: ") +
                                             QString::number(counts_.moved) + QLatin1Char('/') +
                                             QString::number(counts_.total),
                                         TextStyle::headline, counts_.moved, counts_.total, this);
  inTrash->setObjectName(QStringLiteral("inTrash"));
  column->addWidget(inTrash);

  // Splits the shortfall into items that were tried and stayed, and items that were not reached.
  // With 5 in total, 4 attempted and 3 moved, the headline reads 3/5 and this line reads "Not
  // moved: 1 · Pending: 1". When everything moved, the whole block is left out.
  if (counts_.moved < counts_.total) {
    QLabel* left = label(pick(english, "Not moved: ", "Sin mover: ") +
                             QString::number(counts_.attempted - counts_.moved) +
                             pick(english, " · Pending: ", " · Pendientes: ") +
                             QString::number(counts_.total - counts_.attempted),
                         TextStyle::body, true, this);
    left->setObjectName(QStringLiteral("notMoved"));
    column->addWidget(left);
    // Only the first failure is spelled out. Without one, the counts and the general warning still
    // appear.
    if (counts_.firstFailure) {
      QLabel* failure = label(cleanup_texts::blockReason(*counts_.firstFailure, category, english),
                              TextStyle::body, false, this);
      failure->setObjectName(QStringLiteral("failure"));
      paintOrange(*failure);
      column->addWidget(failure);
    }
    QLabel* warning = label(pick(english,
                                 "Some items changed or could not be moved. Check the result "
                                 "before trying again.",
                                 "Algunos elementos cambiaron o no pudieron moverse. Revisa el "
                                 "resultado antes de repetir."),
                            TextStyle::body, false, this);
    warning->setObjectName(QStringLiteral("warning"));
    paintOrange(*warning);
    column->addWidget(warning);
  }

  auto* paths = new QWidget;
  auto* pathColumn = new QVBoxLayout(paths);
  pathColumn->setContentsMargins(0, 0, 0, 0);
  pathColumn->setSpacing(4);
  pathColumn->addWidget(
      label(pick(english,
                 "Drag items from Trash to these original paths without overwriting. Do not empty "
                 "Trash if you want to recover them. Restore in the file manager, or "
                 "trash-restore, puts each item back at the original path shown.",
                 "Arrastra desde Papelera a estas rutas originales, sin sobrescribir. No vacíes "
                 "Papelera si quieres recuperarlos. «Restaurar» en el gestor de archivos, o "
                 "trash-restore, devuelve cada elemento a la ruta original indicada."),
            TextStyle::caption, false, paths));
  // Adds one line per original path below the instructions; with no paths, the instructions stand
  // alone.
  for (const std::string& path : cleanup_screen::recoveryPaths(results)) {
    QLabel* line = selectableLabel(QString::fromStdString(path), TextStyle::caption, false, paths);
    line->setObjectName(QStringLiteral("recoveryPath"));
    pathColumn->addWidget(line);
  }
  // Built outside the shortfall branch, because items from a complete move need their original
  // paths for recovery just as much as those from a partial one.
  recovery_ =
      new DisclosureGroup(pick(english, "Recover files", "Recuperar archivos"), paths, this);
  recovery_->setObjectName(QStringLiteral("recovery"));
  column->addWidget(recovery_);
}

}  // namespace quarvel
