#include "UI/Pages/RoundedPanel.h"

#include <QPainter>
#include <QPainterPath>

namespace quarvel {

void RoundedPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 8, 8);
  painter.fillPath(shape, palette().color(QPalette::Base));
}

}  // namespace quarvel
