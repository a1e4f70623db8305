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
  const RecoveryListing* listing =
      model_ && model_->listing() ? &*model_->listing() : nullptr;
  const int moves = listing ? static_cast<int>(listing->moves.size()) : 0;
  const bool refused = listing != nullptr && listing->journal.refusal;
  setText(moves > 0 ? interrupted_move_texts::topLine(moves, english_)
                    : interrupted_move_texts::journalTopLine(english_));
  setVisible(moves > 0 || refused);
}

}  // namespace quarvel
