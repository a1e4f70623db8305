#pragma once

#include <QObject>

namespace quarvel {

// Keeps the scroll wheel from changing a choice by accident: over a combo
// box or spin box that does not have the keyboard focus, the wheel scrolls
// whatever holds it (the page) instead. Qt hands such a widget the focus on a
// wheel turn (Qt::WheelFocus) before any filter sees the turn, so the guard
// also gives every one of them, as it is polished, Qt::StrongFocus: the focus
// comes by click and Tab only. Installed once on the application.
class WheelGuard : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Installs one guard on the running application, owned by it; a second
  // call changes nothing.
  static void install();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace quarvel
