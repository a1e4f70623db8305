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
  forget();
}

void PaintedText::setFont(const QFont& font) {
  if (font == font_ && layout_ != nullptr) return;
  font_ = font;
  forget();
}

void PaintedText::forget() {
  layout_.reset();
  width_ = -1;
  heights_ = {};
}

const PaintedText& PaintedText::measured() const {
  if (layout_ != nullptr) return *this;
  layout_ = std::make_unique<QTextLayout>(text_, font_);
  QTextOption option;
  option.setWrapMode(wraps_ ? QTextOption::WordWrap : QTextOption::NoWrap);
  layout_->setTextOption(option);
  // Keeps the shaped text for painting and for finding positions in it.
  layout_->setCacheEnabled(true);
  lineHeight_ = layOut(*layout_, unbounded);
  natural_ = layout_->lineCount() > 0 ? layout_->lineAt(0).naturalTextWidth() : 0;
  longestWord_ = natural_;
  width_ = 0;
  if (!wraps_) return *this;
  // Every line as narrow as it can be: the widest is its longest word.
  layOut(*layout_, 0);
  longestWord_ = 0;
  for (int index = 0; index < layout_->lineCount(); ++index) {
    longestWord_ = std::max(longestWord_, layout_->lineAt(index).naturalTextWidth());
  }
  width_ = -1;
  return *this;
}

const QTextLayout& PaintedText::laidOut(int width) const {
  measured();
  const int wanted = wraps_ ? std::max(width, 1) : 0;
  if (width_ != wanted) {
    layOut(*layout_, wraps_ ? wanted : unbounded);
    width_ = wanted;
  }
  return *layout_;
}

qreal PaintedText::height(int width) const {
  // What fits on one line is one line high: no layout needed.
  if (!wraps_ || width >= measured().natural_) return lineHeight_;
  width = std::max(width, 1);
  for (const Height& known : heights_) {
    if (known.width == width) return known.height;
  }
  const QTextLayout& lines = laidOut(width);
  qreal height = 0;
  if (lines.lineCount() > 0) {
    const QTextLine last = lines.lineAt(lines.lineCount() - 1);
    height = last.y() + last.height();
  }
  heights_[nextHeight_] = {width, height};
  nextHeight_ = (nextHeight_ + 1) % heights_.size();
  return height;
}

void PaintedText::draw(QPainter& painter, QPointF at, int width,
                       const QList<QTextLayout::FormatRange>& formats) const {
  laidOut(width).draw(&painter, at, formats);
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
