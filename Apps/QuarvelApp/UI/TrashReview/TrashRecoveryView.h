#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace quarvel {

// The Trash category's page: where cleaned items wait, how to put one back,
// one button that opens the user's Trash in the file manager, and why this
// app never empties the Trash. It changes nothing on disk.
class TrashRecoveryView : public QWidget {
  Q_OBJECT

 public:
  // Asks the desktop to show the user's Trash; false when it refused.
  using OpenTrash = std::function<bool()>;

  explicit TrashRecoveryView(bool english, QWidget* parent = nullptr, OpenTrash openTrash = {});

  bool finderError() const { return finderError_; }

  // The desktop's own view of the Trash, `trash:///`.
  static bool openUserTrash();

 private:
  void open();

  OpenTrash openTrash_;
  bool finderError_ = false;
  QLabel* error_;
};

}  // namespace quarvel
