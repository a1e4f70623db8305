/*
 * Measures and paints a candidate row without child widgets. The size methods and paintEvent() add
 * up the same paddings, gaps and rounded line heights, so a change to one must be made in the
 * others too. restyle() sets the fonts on which these measurements rest.
 */
#include "UI/Diagnostics/CandidateRow.h"

#include <QFontMetricsF>
#include <QFrame>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

#include "UI/Pages/ModuleWidgets.h"

namespace quarvel {

namespace {

// The rows' geometry: padding above and below, the gap between lines, the
// divider's height (a plain horizontal frame's).
constexpr int padding = 6;
constexpr int gap = 5;
constexpr int dividerHeight = 3;

}  // namespace

CandidateRow::CandidateRow(const QString& path, const QString& detail, const QString& reasons,
                           QWidget* parent)
    : SelectableTextRow(true, parent) {
  setObjectName(QStringLiteral("candidateRow"));
  setSelectableText(path);
  detail_.setText(detail);
  reasons_.setText(reasons);
  // Called here because a base class constructor cannot reach this override.
  restyle();
  // Layouts consult heightForWidth() only when the policy says so; wrapped lines need it.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // The painted texts are not widgets, so assistive tools learn them from here.
  setAccessibleName(path);
  setAccessibleDescription(detail + QStringLiteral(" \u00B7 ") + reasons);
}

void CandidateRow::restyle() {
  setSelectableFont(moduleWidgets::headlineFont(font()));
  detail_.setFont(font());
  QFont caption = font();
  caption.setPointSizeF(caption.pointSizeF() * 0.85);
  reasons_.setFont(caption);
}

// Line heights of 20, 18 and 15 give 6 + 25 + 23 + 20 + 3 + 6 = 83.
int CandidateRow::heightForWidth(int width) const {
  int height = padding;
  for (const PaintedText* line : {&selectable(), &detail_, &reasons_}) {
    height += pixelCeiling(line->height(width)) + gap;
  }
  return height + dividerHeight + padding;
}

// Hides QWidget::minimumWidth(): this is the longest word's width, not a set minimum.
int CandidateRow::minimumWidth() const {
  qreal widest = 0;
  for (const PaintedText* line : {&selectable(), &detail_, &reasons_}) {
    widest = std::max(widest, line->longestWord());
  }
  return pixelCeiling(widest);
}

QSize CandidateRow::minimumSizeHint() const {
  const int width = minimumWidth();
  return {width, heightForWidth(width)};
}

QSize CandidateRow::sizeHint() const {
  // As a wrapping label: one line up to about 80 characters, then wrapped.
  qreal natural = 0;
  for (const PaintedText* line : {&selectable(), &detail_, &reasons_}) {
    natural = std::max(natural, line->natural());
  }
  const int cap = pixelCeiling(QFontMetricsF(font()).averageCharWidth() * 80);
  // With a cap of 560, a natural width of 900 gives 560, but a 700-wide word gives 700.
  const int width = std::max(minimumWidth(), std::min(pixelCeiling(natural), cap));
  return {width, heightForWidth(width)};
}

// Must match where paintEvent() draws the path.
QRectF CandidateRow::selectableArea() const {
  return {0, padding, static_cast<qreal>(width()), selectable().height(width())};
}

// With those same heights, the lines start at 6, 31 and 54 and the divider at 74.
void CandidateRow::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const int width = this->width();
  int y = padding;
  painter.setPen(palette().color(QPalette::WindowText));
  drawSelectable(painter, QPointF(0, y));
  y += pixelCeiling(selectable().height(width)) + gap;
  detail_.draw(painter, QPointF(0, y), width);
  y += pixelCeiling(detail_.height(width)) + gap;
  painter.setPen(palette().color(QPalette::PlaceholderText));
  reasons_.draw(painter, QPointF(0, y), width);
  y += pixelCeiling(reasons_.height(width)) + gap;

  // The divider as the style draws a plain horizontal frame.
  QStyleOptionFrame divider;
  // initFrom() also sets rect, so the divider's own rect must follow it.
  divider.initFrom(this);
  divider.rect = QRect(0, y, width, dividerHeight);
  divider.frameShape = QFrame::HLine;
  divider.lineWidth = 1;
  divider.midLineWidth = 0;
  style()->drawControl(QStyle::CE_ShapedFrame, &divider, &painter, this);
}

}  // namespace quarvel
