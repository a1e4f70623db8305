#pragma once

// What a person would see cut at a window's size: a scroll area that
// scrolls sideways, a label or button that reaches past one of its
// parents, a label whose text does not fit the room it was given.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QScrollBar>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace quarvel::testing {

inline QString describe(const QWidget& widget) {
  QString text;
  if (const auto* label = qobject_cast<const QLabel*>(&widget)) text = label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) text = button->text();
  return QStringLiteral("%1 \"%2\" (%3)")
      .arg(QString::fromLatin1(widget.metaObject()->className()), widget.objectName(),
           text.left(80));
}

// The faults of every visible widget below `root`, one line each.
inline QStringList layoutFaults(QWidget& root) {
  QStringList faults;
  for (auto* area : root.findChildren<QAbstractScrollArea*>()) {
    if (area->isVisible() && area->horizontalScrollBar()->isVisible()) {
      faults << QStringLiteral("scrolls sideways: ") + describe(*area);
    }
  }
  QList<QWidget*> texts;
  for (auto* label : root.findChildren<QLabel*>()) texts << label;
  for (auto* button : root.findChildren<QAbstractButton*>()) texts << button;
  for (QWidget* widget : texts) {
    if (!widget->isVisible() || widget->width() <= 0) continue;
    // Sideways past any parent up to the window; below the bottom is what
    // a vertical scroll is for.
    for (QWidget* parent = widget->parentWidget(); parent != nullptr && parent != root.window();
         parent = parent->parentWidget()) {
      const QPoint left = widget->mapTo(parent, QPoint(0, 0));
      if (left.x() < 0 || left.x() + widget->width() > parent->width()) {
        faults << QStringLiteral("reaches past %1: %2").arg(describe(*parent), describe(*widget));
        break;
      }
    }
    auto* label = qobject_cast<QLabel*>(widget);
    if (label == nullptr || label->text().isEmpty()) continue;
    if (label->wordWrap()) {
      if (label->heightForWidth(label->width()) > label->height()) {
        faults << QStringLiteral("cut at the bottom (%1 of %2): %3")
                      .arg(label->height())
                      .arg(label->heightForWidth(label->width()))
                      .arg(describe(*label));
      }
    } else if (label->sizeHint().width() > label->width()) {
      faults << QStringLiteral("cut at the side (%1 of %2): %3")
                    .arg(label->width())
                    .arg(label->sizeHint().width())
                    .arg(describe(*label));
    }
  }
  return faults;
}

}  // namespace quarvel::testing
