#pragma once

#include <QWidget>

namespace quarvel {

// A block on the control background, clipped to a rectangle with rounded
// corners of radius 8.
class RoundedPanel : public QWidget {
 public:
  explicit RoundedPanel(QWidget* parent = nullptr) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace quarvel
