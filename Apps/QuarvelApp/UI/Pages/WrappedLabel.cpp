/*
 * Caches heights in a ring of four widths, valid only while everything else that affects the
 * layout stays equal to measured_.
 */
#include "UI/Pages/WrappedLabel.h"

namespace quarvel {

WrappedLabel::WrappedLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
}

WrappedLabel::Measure WrappedLabel::measure() const {
  return {text(), font(),      contentsMargins(), margin(),
          indent(), alignment(), textFormat(),     wordWrap()};
}

int WrappedLabel::heightForWidth(int width) const {
  Measure now = measure();
  if (now != measured_) {
    measured_ = std::move(now);
    // The default width of -1 marks an entry as empty.
    heights_.fill({});
  } else {
    for (const Height& known : heights_) {
      if (known.width == width) return known.height;
    }
  }
  const int height = QLabel::heightForWidth(width);
  heights_[next_] = {width, height};
  // With four widths stored, a fifth replaces the oldest.
  next_ = (next_ + 1) % heights_.size();
  return height;
}

}  // namespace quarvel
