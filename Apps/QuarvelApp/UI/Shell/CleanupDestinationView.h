#pragma once

#include <QWidget>

class QLabel;

namespace quarvel {

// A fixed, read-only notice: reviewed clean-ups go to the Trash by default,
// and configuring a backup does not change that.
class CleanupDestinationView : public QWidget {
  Q_OBJECT

 public:
  explicit CleanupDestinationView(bool english, QWidget* parent = nullptr);

  bool english() const { return english_; }
  void setEnglish(bool english);

  QString title() const;
  QString explanation() const;
  QString note() const;
  // The background for the current palette: the theme's accent at 7 %.
  QColor backgroundColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void updateTexts();
  void updateNoteColor();

  bool english_;
  QLabel* icon_;
  QLabel* title_;
  QLabel* explanation_;
  QLabel* note_;
};

}  // namespace quarvel
