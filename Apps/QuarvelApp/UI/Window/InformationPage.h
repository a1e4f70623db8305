#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace quarvel {

// The frame of an information page: a header with the back control and the
// page title, a divider, and the page's one feature view. The feature view
// scrolls its own content.
class InformationPage : public QWidget {
  Q_OBJECT

 public:
  InformationPage(const QString& title, bool showBack, bool english, QWidget* content,
                  QWidget* parent = nullptr);

  QString title() const;
  // Absent on the category home.
  QPushButton* backButton() const { return back_; }
  QWidget* content() const { return content_; }
  void setBackEnabled(bool enabled);
  // Moves keyboard and screen-reader focus to the title.
  void focusTitle();

 signals:
  void backRequested();

 private:
  QPushButton* back_ = nullptr;
  QLabel* title_;
  QWidget* content_;
};

}  // namespace quarvel
