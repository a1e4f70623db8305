/*
 * Supplies the small building blocks of the storage pages: styled labels, scroll areas that let
 * the page show through and a rounded panel. Both kinds of scroll area go through prepare(); the
 * bounded one then also follows its content's height up to a limit.
 */
#include "UI/StorageAreas/StorageAreaWidgets.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

namespace quarvel::storage_area_widgets {

QLabel* label(const QString& text, TextStyle style, bool secondary, QWidget* parent) {
  QLabel* made = makeLabel(text, style, parent);
  if (secondary) makeSecondary(*made);
  return made;
}

QLabel* selectableLabel(const QString& text, TextStyle style, bool secondary, QWidget* parent) {
  QLabel* made = label(text, style, secondary, parent);
  made->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  return made;
}

// Changes a copy of the label's palette, so its other colours stay as they were.
void makeOrange(QLabel& label) {
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, QColor(255, 149, 0));
  label.setPalette(palette);
}

namespace {

void prepare(QScrollArea& area, QWidget* content) {
  area.setFrameShape(QFrame::NoFrame);
  area.setWidgetResizable(true);
  area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area.viewport()->setAutoFillBackground(false);
  area.setWidget(content);
  // setWidget() gives the content a background of its own.
  content->setAutoFillBackground(false);
}

}  // namespace

QScrollArea* scrollArea(QWidget* content, QWidget* parent) {
  auto* area = new QScrollArea(parent);
  prepare(*area, content);
  return area;
}

BoundedScrollArea::BoundedScrollArea(QWidget* content, int maximumHeight, QWidget* parent)
    : QScrollArea(parent), bound_(maximumHeight) {
  prepare(*this, content);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setMaximumHeight(bound_);
  fitHeight();
}

void BoundedScrollArea::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  fitHeight();
}

// Fixes the height by setting minimum and maximum to the same value. With a bound of 300, content
// needing 120 gives 120, and content needing 500 gives 300 and scrolls.
void BoundedScrollArea::fitHeight() {
  QWidget* content = widget();
  if (content == nullptr) return;
  // Wrapped lines need the width the content has now.
  const int width = viewport()->width();
  const int needed = content->hasHeightForWidth() && width > 0 ? content->heightForWidth(width)
                                                               : content->sizeHint().height();
  const int height = std::min(bound_, needed);
  // Set only when different, since a new height causes another resize event, which calls this
  // method again.
  if (height != minimumHeight()) setMinimumHeight(height);
  if (height != maximumHeight()) setMaximumHeight(height);
}

RoundedPanel::RoundedPanel(qreal radius, QWidget* parent, const AdaptiveColor& fill)
    : QWidget(parent), radius_(radius), fill_(fill) {}

void RoundedPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), radius_, radius_);
  // The colour is resolved at each paint, not stored, so a repaint picks up the value that applies
  // then.
  painter.fillPath(shape, fill_.resolve(*this));
}

}  // namespace quarvel::storage_area_widgets
