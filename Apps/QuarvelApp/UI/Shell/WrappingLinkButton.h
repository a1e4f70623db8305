#pragma once

#include <QColor>
#include <QPushButton>

namespace quarvel {

// A flat button whose text reads as a line of the page: left-aligned, in one
// colour, and wrapped onto as many lines as the width it is given needs, so
// that a long sentence never widens its page.
class WrappingLinkButton : public QPushButton {
  Q_OBJECT

 public:
  explicit WrappingLinkButton(const QColor& color, QWidget* parent = nullptr);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  // As wide as the text on one line; as narrow as its longest word.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static constexpr int margin = 2;
};

}  // namespace quarvel
