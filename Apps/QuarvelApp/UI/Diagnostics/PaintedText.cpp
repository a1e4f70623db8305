#include "UI/Diagnostics/PaintedText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLine>

#include <algorithm>
#include <cmath>

namespace quarvel {

namespace {

// Wide enough for any single line that does not wrap.
constexpr qreal unbounded = 1'000'000;

// Lays `layout` out at `width` and returns the height of its lines.
qreal layOut(QTextLayout& layout, qreal width) {
  const qreal leading = QFontMetricsF(layout.font()).leading();
  qreal y = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    if (line.lineNumber() > 0) y += leading;
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout.endLayout();
  return y;
}

}  // namespace

void PaintedText::setText(const QString& text) {
  if (text == text_ && layout_ != nullptr) return;
  text_ = text;
  layout_.reset();
}

void PaintedText::setFont(const QFont& font) {
  if (font == font_ && layout_ != nullptr) return;
  font_ = font;
  layout_.reset();
}

const PaintedText& PaintedText::laidOut(int width) const {
  const int wanted = wraps_ ? std::max(width, 1) : 0;
  if (layout_ != nullptr && width_ == wanted) return *this;
  if (layout_ == nullptr) {
    layout_ = std::make_unique<QTextLayout>(text_, font_);
    QTextOption option;
    option.setWrapMode(wraps_ ? QTextOption::WordWrap : QTextOption::NoWrap);
    layout_->setTextOption(option);
    // Keeps the shaped text between layouts: the widths below and every
    // width the column asks about break lines of one shaping.
    layout_->setCacheEnabled(true);
    height_ = layOut(*layout_, unbounded);
    natural_ = layout_->lineCount() > 0 ? layout_->lineAt(0).naturalTextWidth() : 0;
    longestWord_ = natural_;
    width_ = 0;
    if (!wraps_) return *this;
    layOut(*layout_, 0);
    longestWord_ = 0;
    for (int index = 0; index < layout_->lineCount(); ++index) {
      longestWord_ = std::max(longestWord_, layout_->lineAt(index).naturalTextWidth());
    }
  }
  height_ = layOut(*layout_, wanted);
  width_ = wanted;
  return *this;
}

void PaintedText::draw(QPainter& painter, QPointF at, int width,
                       const QList<QTextLayout::FormatRange>& formats) const {
  laidOut(width).layout_->draw(&painter, at, formats);
}

int PaintedText::cursorAt(QPointF point, int width) const {
  const QTextLayout& lines = layout(width);
  const int count = lines.lineCount();
  if (count == 0) return 0;
  // Above the first line or below the last, as a label's text is hit: on
  // the nearest line.
  int index = 0;
  while (index + 1 < count && point.y() >= lines.lineAt(index).rect().bottom()) ++index;
  return lines.lineAt(index).xToCursor(point.x());
}

}  // namespace quarvel
