#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <array>
#include <cmath>
#include <memory>

class QPainter;

namespace quarvel {

// The whole pixels a laid-out length takes.
inline int pixelCeiling(qreal value) {
  return static_cast<int>(std::ceil(value - 1e-6));
}

// One text a row lays out and paints itself instead of holding a label for
// it. A text that wraps breaks at word boundaries, as a wrapping label does.
// Every layout at a new width shapes the text again, and a window's layout
// asks the same few widths over and over: a text that fits on one line needs
// no layout to say how high it is, and the heights at the last widths asked
// are kept.
class PaintedText {
 public:
  explicit PaintedText(bool wraps = true) : wraps_(wraps) {}

  const QString& text() const { return text_; }
  const QFont& font() const { return font_; }
  // Both lay the text out again when next asked, and only if it changed.
  void setText(const QString& text);
  void setFont(const QFont& font);

  // The height of its lines at `width` (a text that does not wrap keeps one line).
  qreal height(int width) const;
  // The narrowest it can be: its longest word, or its whole line if it does not wrap.
  qreal longestWord() const { return measured().longestWord_; }
  // Its width on one line.
  qreal natural() const { return measured().natural_; }
  const QTextLayout& layout(int width) const { return laidOut(width); }

  void draw(QPainter& painter, QPointF at, int width,
            const QList<QTextLayout::FormatRange>& formats = {}) const;
  // The cursor position nearest `point`, taken from the text's top left.
  int cursorAt(QPointF point, int width) const;

 private:
  // Laid out on one line: its natural width, longest word and line height.
  const PaintedText& measured() const;
  const QTextLayout& laidOut(int width) const;
  void forget();

  struct Height {
    int width = -1;
    qreal height = 0;
  };

  QString text_;
  QFont font_;
  bool wraps_;
  mutable std::unique_ptr<QTextLayout> layout_;
  mutable int width_ = -1;  // what `layout_` is laid out at; 0 on one line
  mutable qreal lineHeight_ = 0;
  mutable qreal longestWord_ = 0;
  mutable qreal natural_ = 0;
  mutable std::array<Height, 4> heights_;
  mutable std::size_t nextHeight_ = 0;
};

}  // namespace quarvel
