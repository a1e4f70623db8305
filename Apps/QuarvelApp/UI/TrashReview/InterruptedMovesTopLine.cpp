#include "UI/TrashReview/InterruptedMovesTopLine.h"

#include "UI/Shell/TextStyle.h"
#include "UI/TrashReview/InterruptedMovesModel.h"
#include "UI/TrashReview/InterruptedMovesTexts.h"
#include "UI/TrashReview/InterruptedMovesView.h"

namespace quarvel {

InterruptedMovesTopLine::InterruptedMovesTopLine(bool english, InterruptedMovesModel& model,
                                                 InterruptedMovesView& block, QWidget* parent)
    : QPushButton(parent), english_(english), model_(&model), block_(&block) {
  setObjectName(QStringLiteral("interruptedMovesTopLine"));
  setFlat(true);
  setCursor(Qt::PointingHandCursor);
  setStyleSheet(QStringLiteral("text-align: left; padding: 0; color: palette(link);"));
  setFont(styledFont(font(), TextStyle::headline));
  connect(this, &QPushButton::clicked, this, [this] {
    if (block_) block_->scrollIntoView();
  });
  connect(&model, &InterruptedMovesModel::changed, this, &InterruptedMovesTopLine::refresh);
  refresh();
}

void InterruptedMovesTopLine::refresh() {
  const int moves = model_ && model_->listing()
                        ? static_cast<int>(model_->listing()->moves.size())
                        : 0;
  setText(interrupted_move_texts::topLine(moves, english_));
  setVisible(moves > 0);
}

}  // namespace quarvel
