#pragma once

#include <QColor>
#include <QWidget>

namespace quarvel {

// A block on a faint tint of one colour with a rounded border of it.
class TintedBox : public QWidget {
 public:
  TintedBox(QColor color, qreal fill, qreal border, qreal width = 1)
      : color_(color), fill_(fill), border_(border), width_(width) {}

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
  qreal fill_;
  qreal border_;
  qreal width_;
};

}  // namespace quarvel
