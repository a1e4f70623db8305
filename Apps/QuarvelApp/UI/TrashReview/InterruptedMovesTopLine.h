#pragma once

#include <QPointer>
#include <QPushButton>

namespace quarvel {

class InterruptedMovesModel;
class InterruptedMovesView;

// The Trash page's first line while interrupted operations are listed (how
// many there are) or while the move journal takes no record (that nothing
// can start), as a link that scrolls the page to their block, which sits
// below the guide and the inventory, often out of sight.
class InterruptedMovesTopLine : public QPushButton {
  Q_OBJECT

 public:
  InterruptedMovesTopLine(bool english, InterruptedMovesModel& model,
                          InterruptedMovesView& block, QWidget* parent = nullptr);

 private:
  void refresh();

  const bool english_;
  QPointer<InterruptedMovesModel> model_;
  QPointer<InterruptedMovesView> block_;
};

}  // namespace quarvel
