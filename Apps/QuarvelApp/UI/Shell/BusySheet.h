#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace quarvel {

// A sheet that nothing closes while its work runs: Escape, a button that
// rejects and the window's own close are all refused while busy(), so a
// copy, a move or a deletion is never left without its outcome.
//
// Its content is built again, whole, on every change: setUp() gives the
// sheet its frame once, freshContent() swaps the old content for an empty
// column each time.
class BusySheet : public QDialog {
  Q_OBJECT

 public:
  using QDialog::QDialog;

  virtual bool busy() const = 0;

  // Red text, for the button that moves or deletes, while it can act; the
  // app's other destructive buttons use it too.
  static QPushButton* destructive(QPushButton* button);

 public slots:
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

  // Names the sheet, fixes its size and lays out the margins its content
  // sits in.
  void setUp(const char* objectName, const QString& title, int width, int height);
  // Drops the content shown so far and returns the column of a new one,
  // with no margins and `spacing` between rows.
  QVBoxLayout* freshContent(int spacing);
  // The content shown now; null before the first freshContent().
  QWidget* content() const { return content_; }

  // The sheet's bold title.
  static QLabel* title(const QString& text);
  // A frameless area named `name` that scrolls `inner` up and down only,
  // its bar always shown.
  static QScrollArea* scrollArea(QWidget* inner, const char* name);
  // The button that closes the sheet, disabled while busy.
  QPushButton* closeButton(const QString& text);

 private:
  QVBoxLayout* layout_ = nullptr;
  QWidget* content_ = nullptr;
};

}  // namespace quarvel
