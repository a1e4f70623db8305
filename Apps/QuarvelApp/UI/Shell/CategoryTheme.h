#pragma once

#include <QColor>

class QPalette;
class QWidget;

namespace quarvel {

enum class Appearance { light, dark };

// A colour with a light and a dark value, chosen each time it is resolved,
// so a widget that resolves it while painting follows a palette change.
struct AdaptiveColor {
  QColor light;
  QColor dark;

  QColor resolve(Appearance appearance) const {
    return appearance == Appearance::dark ? dark : light;
  }
  QColor resolve(const QPalette& palette) const;
  QColor resolve(const QWidget& widget) const;
};

// The colours of the cleaning screens: backgrounds, panels, borders, accent.
class CategoryTheme {
 public:
  static const AdaptiveColor& accent();
  static const AdaptiveColor& background();
  static const AdaptiveColor& panel();
  static const AdaptiveColor& sidebar();
  static const AdaptiveColor& border();

  static AdaptiveColor adaptive(const QColor& light, const QColor& dark) { return {light, dark}; }

  // Qt 6.4 has no colour-scheme query: a palette whose window colour is
  // dark is the dark appearance; anything else, an unset colour included,
  // is the light one.
  static Appearance appearance(const QPalette& palette);
};

}  // namespace quarvel
