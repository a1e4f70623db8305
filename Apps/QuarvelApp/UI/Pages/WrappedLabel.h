#pragma once

#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QString>

#include <array>

namespace quarvel {

// A label that wraps its text onto as many lines as its width needs and
// remembers the height of that text for the last few widths it was asked
// about. QLabel lays the whole text out again for every question, and a
// layout pass asks every label of its column, changed or not: on a page
// redrawn while work runs, the long captions that never change were the
// main thread's largest cost.
class WrappedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit WrappedLabel(QWidget* parent = nullptr);

  int heightForWidth(int width) const override;

 private:
  // Everything the height depends on besides the width.
  struct Measure {
    QString text;
    QFont font;
    QMargins contents;
    int margin = 0;
    int indent = 0;
    Qt::Alignment alignment;
    Qt::TextFormat format = Qt::PlainText;
    bool wordWrap = false;
    bool operator==(const Measure&) const = default;
  };
  struct Height {
    int width = -1;
    int height = 0;
  };

  Measure measure() const;

  mutable Measure measured_;
  mutable std::array<Height, 4> heights_;
  mutable std::size_t next_ = 0;
};

}  // namespace quarvel
