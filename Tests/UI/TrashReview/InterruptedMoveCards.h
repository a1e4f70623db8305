#pragma once

#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <vector>

#include "Support/HangDeadline.h"
#include "UI/TrashReview/InterruptedMovesModel.h"

// What the Trash page's interrupted operations show, read the way a person
// sees them: the visible cards and their visible texts.
namespace quarvel::interrupted_move_cards {

inline constexpr int deadline = testing::hangMilliseconds;

inline std::vector<QWidget*> cardsIn(QWidget& page) {
  std::vector<QWidget*> cards;
  for (QWidget* card : page.findChildren<QWidget*>(QStringLiteral("interruptedMove"))) {
    if (card->isVisibleTo(&page)) cards.push_back(card);
  }
  return cards;
}

inline QString textOf(QWidget& widget) {
  QStringList shown;
  for (const QLabel* label : widget.findChildren<QLabel*>()) {
    if (label->isVisibleTo(&widget)) shown << label->text();
  }
  for (const QPushButton* button : widget.findChildren<QPushButton*>()) {
    if (button->isVisibleTo(&widget)) shown << button->text();
  }
  return shown.join('\n');
}

inline bool settled(const InterruptedMovesModel& model) {
  return !model.busy() && model.listing().has_value();
}

}  // namespace quarvel::interrupted_move_cards
