/*
 * Puts an optional icon and a text label inside a button and paints only the background and the
 * focus outline itself; the child labels draw the rest. Setting the highlight schedules a repaint,
 * and paintEvent() reads the flag.
 */
#include "UI/Window/SidebarEntry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "UI/Shell/CategoryTheme.h"
#include "UI/Shell/SymbolIcons.h"
#include "UI/Shell/TextStyle.h"

namespace quarvel {

SidebarEntry::SidebarEntry(std::string_view symbol, QWidget* parent) : QAbstractButton(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Focus comes by Tab but not by a mouse click, so clicking an entry does not bring up the
  // outline.
  setFocusPolicy(Qt::TabFocus);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 8, 8, 8);
  row->setSpacing(6);
  if (!symbol.empty()) {
    auto* icon = new QLabel(this);
    // The icon grows with the font but never falls below 16: a height of 14 gives 16, a height of
    // 22 gives 22.
    const int side = std::max(16, fontMetrics().height());
    icon->setPixmap(SymbolIcons::icon(symbol).pixmap(side, side));
    row->addWidget(icon, 0, Qt::AlignVCenter);
  }
  label_ = makeLabel(QString(), TextStyle::body, this);
  row->addWidget(label_, 1, Qt::AlignVCenter);
}

void SidebarEntry::setLabel(const QString& text) {
  setText(text);
  setAccessibleName(text);
  label_->setText(text);
}

void SidebarEntry::setHighlighted(bool highlighted, const QString& selectedText) {
  // Set before the early return because the language can change while the highlight does not;
  // "Seleccionada" must still become "Selected".
  setAccessibleDescription(highlighted ? selectedText : QString());
  if (highlighted_ == highlighted) return;
  highlighted_ = highlighted;
  update();
}

void SidebarEntry::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = Qt::transparent;
  if (highlighted_) {
    fill = CategoryTheme::accent().resolve(*this);
    fill.setAlphaF(0.12f);
  }
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 8, 8);
  painter.fillPath(shape, fill);
  if (hasFocus()) {
    painter.setPen(QPen(CategoryTheme::accent().resolve(*this), 1));
    painter.drawPath(shape);
  }
}

}  // namespace quarvel
