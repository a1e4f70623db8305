#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

#include "UI/StorageAreas/StorageAreaScreen.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quarvel {

class InterruptedMovesModel;
class RevealButton;

// The Trash page's block of interrupted moves, below the recovery guide and
// the inventory: each move that left the user's item outside the Trash,
// with "Put back", and each leftover recovery folder, with "Remove
// leftover". Showing it starts a read of the model in a task; while one runs
// the block shows its busy state. An empty list shows nothing. A refusal
// says why and offers the folder in the file manager.
class InterruptedMovesView : public QWidget {
  Q_OBJECT

 public:
  // Shows a folder in the file manager, in a task; false when it could not
  // be checked. The desktop's file manager when none is given.
  using Reveal = std::function<bool(const std::string& folder)>;

  InterruptedMovesView(bool english, InterruptedMovesModel& model, StorageAreaFormats formats,
                       QWidget* parent = nullptr, Reveal reveal = {});

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();
  // Scrolls the page that holds the block so that the status line shows.
  void showStatus();

  const bool english_;
  QPointer<InterruptedMovesModel> model_;
  const StorageAreaFormats formats_;
  RevealButton* reveal_;
  QWidget* progress_;
  QLabel* progressText_;
  QLabel* status_;
  QPushButton* revealButton_;
  std::string revealFolder_;
  bool awaitingOutcome_ = false;  // an action ran since the last outcome shown
  QWidget* listHost_;
  QVBoxLayout* list_;
};

}  // namespace quarvel
