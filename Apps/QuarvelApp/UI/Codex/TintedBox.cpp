/*
 * Paints a rounded fill and then its border in the same colour, each with its own opacity.
 */
#include "UI/Codex/TintedBox.h"

#include <QPainter>
#include <QPainterPath>

namespace quarvel {

void TintedBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A pen is centred on its path: at width 1 the inset is 0.5, which keeps the stroke inside the
  // widget instead of clipped at its edge.
  const qreal inset = width_ / 2;
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 8, 8);
  QColor fill = color_;
  fill.setAlphaF(fill_);
  painter.fillPath(shape, fill);
  QColor stroke = color_;
  stroke.setAlphaF(border_);
  painter.setPen(QPen(stroke, width_));
  painter.drawPath(shape);
}

}  // namespace quarvel
