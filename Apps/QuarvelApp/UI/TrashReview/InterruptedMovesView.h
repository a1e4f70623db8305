#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

#include "QuarvelTrash/InterruptedMove.h"
#include "UI/Pages/RevealButton.h"
#include "UI/StorageAreas/StorageAreaScreen.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quarvel {

class InterruptedMovesModel;

// The Trash page's block of interrupted moves, below the recovery guide and
// the inventory: each move or deletion cut short, with where its item is
// now; "Put back" (for a deletion, "Put back what is left", and the restore
// of the backup that holds all of it), "Remove leftover" for a recovery
// folder that holds nothing of the user's, "Show where it was" for a folder
// that was not found. Showing it starts a read of the model in a task; while
// one runs the block shows its busy state. An empty list shows nothing but
// a journal folder that takes no record. A refusal stands by its own row,
// naming its item, and offers the folder in the file manager.
class InterruptedMovesView : public QWidget {
  Q_OBJECT

 public:
  // Shows a folder in the file manager, in a task; false when it could not
  // be checked. The desktop's file manager when none is given.
  using Reveal = std::function<bool(const std::string& folder)>;

  InterruptedMovesView(bool english, InterruptedMovesModel& model, StorageAreaFormats formats,
                       QWidget* parent = nullptr, Reveal reveal = {});

  // Scrolls the page that holds the block to its heading.
  void scrollIntoView();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();
  QWidget* card(const InterruptedMove& move);
  // Scrolls the page that holds the block so that `widget` shows.
  void showWidget(QWidget* widget);

  const bool english_;
  QPointer<InterruptedMovesModel> model_;
  const StorageAreaFormats formats_;
  RevealService revealService_;
  RevealButton* reveal_;
  QWidget* progress_;
  QLabel* progressText_;
  QLabel* status_;
  QPushButton* revealButton_;
  std::string revealFolder_;
  bool awaitingOutcome_ = false;  // an action ran since the last outcome shown
  QWidget* refusedCard_ = nullptr;  // the row whose action was just refused
  QWidget* listHost_;
  QVBoxLayout* list_;
};

}  // namespace quarvel
