/*
 * Redraws the block for the chosen folder from scratch on each display call, so nothing of the
 * earlier folder has to be updated in place. Without a folder it shows a short notice. With one it
 * checks the path against the policy, then offers the reveal button and the path, and both cases
 * end with the same privacy and caution texts. The view opens nothing itself: a click leaves as a
 * signal.
 */
#include "UI/Diagnostics/FolderSelectionView.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "QuarvelEngine/AnalysisPathPolicy.h"
#include "UI/Diagnostics/DiagnosticsBlock.h"
#include "UI/Diagnostics/ResultTexts.h"
#include "UI/Pages/ModuleWidgets.h"

namespace quarvel {

using namespace diagnosticsBlock;

FolderSelectionView::FolderSelectionView(LocationContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(16, 16, 16, 16);
}

void FolderSelectionView::display(const Localizer& localizer,
                                  const std::optional<std::string>& folder, bool busy) {
  QVBoxLayout* column = replaceContent(layout_, content_, 10);
  if (!folder) {
    column->addWidget(secondaryCaption(localizer.text("folder.none")));
  } else {
    // A refused path only adds the warning. The button and the path below it are still shown, so
    // the user can see which folder was judged.
    if (!AnalysisPathPolicy::allows(*folder, context_)) {
      QLabel* warning = warningLabel(spanishOrEnglish(
          localizer,
          "Ubicación protegida. Elige una carpeta personal para explorar; las rutas del sistema "
          "no se analizan para limpieza.",
          "Protected location. Choose a personal folder to explore; system paths are excluded "
          "from cleanup analysis."));
      warning->setObjectName(QStringLiteral("protectedLocation"));
      column->addWidget(warning);
    }
    auto* reveal = new QPushButton(qt(spanishOrEnglish(
        localizer, "Mostrar carpeta en el gestor de archivos", "Show folder in file manager")));
    reveal->setObjectName(QStringLiteral("revealFolder"));
    reveal->setEnabled(!busy);
    // Signal to signal: the click carries no path, so the receiver has to know the current folder
    // itself.
    connect(reveal, &QPushButton::clicked, this, &FolderSelectionView::revealFolderRequested);
    column->addWidget(reveal, 0, Qt::AlignLeft);
    QLabel* path = moduleWidgets::wrappedLabel();
    path->setObjectName(QStringLiteral("folderPath"));
    path->setText(qt(*folder));
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The visible text is the bare path, so the accessible name wraps it in the localized sentence
    // that says what it is.
    path->setAccessibleName(qt(localizer.text("folder.selected", {*folder})));
    column->addWidget(path);
  }
  column->addWidget(secondaryCaption(localizer.text("paths.private")));
  QLabel* caution = moduleWidgets::wrappedLabel();
  caution->setText(qt(localizer.text("files.caution")));
  column->addWidget(caution);
  showContent(content_);
}

}  // namespace quarvel
