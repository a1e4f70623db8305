#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <cmath>
#include <memory>

class QPainter;

namespace quarvel {

// The whole pixels a laid-out length takes.
inline int pixelCeiling(qreal value) {
  return static_cast<int>(std::ceil(value - 1e-6));
}

// One text a row lays out and paints itself instead of holding a label for
// it: shaped once, its lines broken again only for a new width. A text that
// wraps breaks at word boundaries, as a wrapping label does.
class PaintedText {
 public:
  explicit PaintedText(bool wraps = true) : wraps_(wraps) {}

  const QString& text() const { return text_; }
  const QFont& font() const { return font_; }
  // Both shape the text again when it is next laid out, and only if it changed.
  void setText(const QString& text);
  void setFont(const QFont& font);

  // The height of its lines at `width` (a text that does not wrap keeps one line).
  qreal height(int width) const { return laidOut(width).height_; }
  // The narrowest it can be: its longest word, or its whole line if it does not wrap.
  qreal longestWord(int width) const { return laidOut(width).longestWord_; }
  // Its width on one line.
  qreal natural(int width) const { return laidOut(width).natural_; }
  const QTextLayout& layout(int width) const { return *laidOut(width).layout_; }

  void draw(QPainter& painter, QPointF at, int width,
            const QList<QTextLayout::FormatRange>& formats = {}) const;
  // The cursor position nearest `point`, taken from the text's top left.
  int cursorAt(QPointF point, int width) const;

 private:
  const PaintedText& laidOut(int width) const;

  QString text_;
  QFont font_;
  bool wraps_;
  mutable std::unique_ptr<QTextLayout> layout_;
  mutable int width_ = -1;
  mutable qreal height_ = 0;
  mutable qreal longestWord_ = 0;
  mutable qreal natural_ = 0;
};

}  // namespace quarvel
