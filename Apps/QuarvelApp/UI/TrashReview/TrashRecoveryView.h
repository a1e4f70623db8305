#pragma once

#include <QWidget>

#include <functional>

#include "Platform/TrashOpener.h"

class QLabel;
class QPushButton;

namespace quarvel {

// The Trash category's page: where cleaned items wait, how to put one back,
// one button that opens the user's Trash in the file manager, and why this
// app never empties the Trash. It changes nothing on disk.
class TrashRecoveryView : public QWidget {
  Q_OBJECT

 public:
  // Asks the desktop to show the user's Trash and says how far it got. It
  // blocks, so the page runs it in a task.
  using OpenTrash = std::function<TrashOpenResult()>;

  explicit TrashRecoveryView(bool english, QWidget* parent = nullptr, OpenTrash openTrash = {});

  bool finderError() const { return finderError_; }
  // An open runs; the button waits for it.
  bool opening() const { return opening_; }

 signals:
  // The last open's outcome is on the page.
  void openFinished();

 private:
  void open();
  void finish(const TrashOpenResult& result);

  bool english_;
  OpenTrash openTrash_;
  bool finderError_ = false;
  bool opening_ = false;
  QPushButton* button_;
  QLabel* error_;
};

}  // namespace quarvel
