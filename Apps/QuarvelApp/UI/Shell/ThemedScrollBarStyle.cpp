#include "UI/Shell/ThemedScrollBarStyle.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionSlider>

#include <algorithm>

#include "UI/Shell/CategoryTheme.h"

namespace quarvel {

void ThemedScrollBarStyle::install() {
  if (qobject_cast<ThemedScrollBarStyle*>(QApplication::style()) != nullptr) return;
  // The application owns the style it is given, which owns the base.
  QApplication::setStyle(new ThemedScrollBarStyle(QApplication::style()->name()));
}

void ThemedScrollBarStyle::drawComplexControl(ComplexControl control,
                                              const QStyleOptionComplex* option, QPainter* painter,
                                              const QWidget* widget) const {
  const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
  if (control != CC_ScrollBar || bar == nullptr) {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    return;
  }
  // The base draws its arrow buttons; the track and the thumb are ours.
  QStyleOptionSlider arrows = *bar;
  arrows.subControls = bar->subControls & (SC_ScrollBarAddLine | SC_ScrollBarSubLine);
  QProxyStyle::drawComplexControl(control, &arrows, painter, widget);

  const Appearance appearance = CategoryTheme::appearance(option->palette);
  const QColor track = CategoryTheme::sidebar().resolve(appearance);
  const QColor border = CategoryTheme::border().resolve(appearance);
  // Deeper than the border in the light appearance, brighter in the dark
  // one, and more so while it is held or under the pointer.
  const bool active =
      (bar->state & State_Sunken) != 0 ||
      ((bar->state & State_MouseOver) != 0 && (bar->activeSubControls & SC_ScrollBarSlider) != 0);
  const int depth = active ? 150 : 125;
  const QColor thumb =
      appearance == Appearance::dark ? border.lighter(depth) : border.darker(depth);

  painter->save();
  const QRect groove = subControlRect(CC_ScrollBar, bar, SC_ScrollBarGroove, widget);
  if ((bar->subControls & SC_ScrollBarGroove) != 0) painter->fillRect(groove, track);
  const QRect slider = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
  if ((bar->subControls & SC_ScrollBarSlider) != 0 && slider.isValid() &&
      (bar->state & State_Enabled) != 0 && bar->maximum > bar->minimum) {
    const QRectF shape = QRectF(slider).adjusted(2, 2, -2, -2);
    const qreal radius = std::min(shape.width(), shape.height()) / 2;
    QPainterPath path;
    path.addRoundedRect(shape, radius, radius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(path, thumb);
  }
  painter->restore();
}

}  // namespace quarvel
