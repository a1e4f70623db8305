#pragma once

#include <QDialog>

namespace quarvel {

// A sheet that nothing closes while its work runs: Escape, a button that
// rejects and the window's own close are all refused while busy(), so a
// copy, a move or a deletion is never left without its outcome.
class BusySheet : public QDialog {
  Q_OBJECT

 public:
  using QDialog::QDialog;

  virtual bool busy() const = 0;

 public slots:
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
};

}  // namespace quarvel
