#include "UI/Shell/WheelGuard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QWheelEvent>

namespace quarvel {

void WheelGuard::install() {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr || application->findChild<WheelGuard*>()) return;
  application->installEventFilter(new WheelGuard(application));
}

namespace {

bool isChoice(QWidget* widget) {
  return qobject_cast<QComboBox*>(widget) != nullptr ||
         qobject_cast<QAbstractSpinBox*>(widget) != nullptr;
}

}  // namespace

bool WheelGuard::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Polish) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only the wheel is taken away: a choice that asked for less keeps it.
    if (widget != nullptr && widget->focusPolicy() == Qt::WheelFocus && isChoice(widget)) {
      widget->setFocusPolicy(Qt::StrongFocus);
    }
    return false;
  }
  if (event->type() != QEvent::Wheel) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr || widget->hasFocus() || !isChoice(widget)) return false;
  // Handed up the way an unwanted wheel goes: to the nearest parent that
  // takes it, a scroll area's viewport as a rule.
  const auto* wheel = static_cast<QWheelEvent*>(event);
  for (QWidget* parent = widget->parentWidget(); parent != nullptr;
       parent = parent->parentWidget()) {
    QWheelEvent forwarded(parent->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                          wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                          wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
    forwarded.setAccepted(false);
    QCoreApplication::sendEvent(parent, &forwarded);
    if (forwarded.isAccepted()) break;
  }
  event->accept();
  return true;
}

}  // namespace quarvel
