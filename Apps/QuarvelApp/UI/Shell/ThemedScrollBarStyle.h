#pragma once

#include <QProxyStyle>

namespace quarvel {

// The platform's style with scroll bars in the app's colours: a track of the
// sidebar colour and a thumb of the border colour made deeper, so that in the
// light appearance the thumb is the darker part and a page a little taller
// than the window never reads as mostly thumb. The colours are chosen each
// time a bar is drawn, so a change of appearance follows at once. Sizes,
// arrows and behaviour stay the base style's.
class ThemedScrollBarStyle : public QProxyStyle {
  Q_OBJECT

 public:
  using QProxyStyle::QProxyStyle;

  // Wraps the application's style once; a second call changes nothing.
  static void install();

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget = nullptr) const override;
};

}  // namespace quarvel
