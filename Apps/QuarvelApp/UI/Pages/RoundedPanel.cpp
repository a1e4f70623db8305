/*
 * Fills a rounded rectangle the size of the widget, resolving the given colour at each paint and
 * falling back to the palette's Base.
 */
#include "UI/Pages/RoundedPanel.h"

#include <QPainter>
#include <QPainterPath>

namespace quarvel {

void RoundedPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), radius_, radius_);
  painter.fillPath(shape, fill_ ? fill_->resolve(*this) : palette().color(QPalette::Base));
}

}  // namespace quarvel
