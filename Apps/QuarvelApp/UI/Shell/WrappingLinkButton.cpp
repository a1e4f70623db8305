/*
 * Draws a button as wrapped text and reports sizes that fit that drawing. The layout asks for the
 * hints and heightForWidth, then paintEvent fills the area it was given. Measuring and painting
 * must use the same margin, font and wrap flag, or lines would be cut off.
 */
#include "UI/Shell/WrappingLinkButton.h"

#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include <algorithm>
#include <climits>

namespace quarvel {

WrappingLinkButton::WrappingLinkButton(const QColor& color, QWidget* parent) : QPushButton(parent) {
  setFlat(true);
  setCursor(Qt::PointingHandCursor);
  QPalette colors = palette();
  // The disabled group is left out, so a disabled button keeps the palette's own grey.
  for (const auto role : {QPalette::ButtonText, QPalette::WindowText}) {
    colors.setColor(QPalette::Active, role, color);
    colors.setColor(QPalette::Inactive, role, color);
  }
  setPalette(colors);
  // QPushButton's own policy fixes the height, which would hold the button to its hinted height
  // instead of letting it grow with wrapped lines.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

int WrappingLinkButton::heightForWidth(int width) const {
  // The width is kept at 1 or more, since a width of 3 would leave 3 - 4 = -1. The huge height
  // means that only the width limits the text.
  const QRect bounds = fontMetrics().boundingRect(
      QRect(0, 0, std::max(1, width - 2 * margin), INT_MAX / 2), Qt::TextWordWrap, text());
  return bounds.height() + 2 * margin;
}

QSize WrappingLinkButton::sizeHint() const {
  // The extra pixel keeps rounding from wrapping the last word: an advance of 120 gives 125, which
  // leaves 121 for the text.
  const int width = fontMetrics().horizontalAdvance(text()) + 2 * margin + 1;
  return {width, heightForWidth(width)};
}

QSize WrappingLinkButton::minimumSizeHint() const {
  int widest = 0;
  // Splits at spaces only. A text with no words gives a width of just the two margins.
  for (const QString& word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    widest = std::max(widest, fontMetrics().horizontalAdvance(word));
  }
  return {widest + 2 * margin, fontMetrics().height() + 2 * margin};
}

void WrappingLinkButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  const QRect area = rect().adjusted(margin, margin, -margin, -margin);
  painter.setPen(
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
  // The base class's painting is skipped, so no frame is drawn and an ampersand appears as typed,
  // not as a shortcut mark.
  painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text());
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = rect();
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}

}  // namespace quarvel
