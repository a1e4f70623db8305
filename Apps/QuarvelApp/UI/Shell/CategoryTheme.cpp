/*
 * Pairs each theme role with a light and a dark colour and picks between them from a palette. A
 * widget passes its palette to resolve, which asks CategoryTheme::appearance for the mode and
 * takes the matching half of the pair. The pairs are built once, on first use, and hold no palette
 * state, so a caller resolves again after a palette change.
 */
#include "UI/Shell/CategoryTheme.h"

#include <QPalette>
#include <QWidget>

namespace quarvel {
namespace {

QColor rgb(float red, float green, float blue) {
  return QColor::fromRgbF(red, green, blue, 1.0f);
}
QColor grey(float white) {
  return QColor::fromRgbF(white, white, white, 1.0f);
}

}  // namespace

QColor AdaptiveColor::resolve(const QPalette& palette) const {
  return resolve(CategoryTheme::appearance(palette));
}

QColor AdaptiveColor::resolve(const QWidget& widget) const {
  return resolve(widget.palette());
}

const AdaptiveColor& CategoryTheme::accent() {
  static const AdaptiveColor color = adaptive(rgb(0.17f, 0.41f, 0.36f), rgb(0.60f, 0.82f, 0.72f));
  return color;
}

const AdaptiveColor& CategoryTheme::background() {
  static const AdaptiveColor color = adaptive(rgb(0.984f, 0.988f, 0.988f), grey(0.13f));
  return color;
}

const AdaptiveColor& CategoryTheme::panel() {
  static const AdaptiveColor color = adaptive(QColor(Qt::white), grey(0.17f));
  return color;
}

const AdaptiveColor& CategoryTheme::sidebar() {
  static const AdaptiveColor color = adaptive(rgb(0.95f, 0.965f, 0.96f), grey(0.11f));
  return color;
}

const AdaptiveColor& CategoryTheme::border() {
  static const AdaptiveColor color = adaptive(rgb(0.88f, 0.92f, 0.90f), grey(0.26f));
  return color;
}

Appearance CategoryTheme::appearance(const QPalette& palette) {
  const QColor window = palette.color(QPalette::Active, QPalette::Window);
  if (!window.isValid()) return Appearance::light;
  // Lightness runs from 0 to 255, so a window of grey 0.13 gives about 33 and counts as dark,
  // while white gives 255.
  return window.lightness() < 128 ? Appearance::dark : Appearance::light;
}

}  // namespace quarvel
