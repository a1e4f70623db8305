/*
 * Restores a window's geometry on construction, then filters the window's events and stores the
 * geometry at each close. The window owns the object as its parent.
 */
#include "App/WindowPlacement.h"

#include <QEvent>
#include <QSettings>
#include <QWidget>

namespace quarvel {

WindowPlacement::WindowPlacement(QWidget& window, QString settingsFile)
    : QObject(&window), window_(window), settingsFile_(std::move(settingsFile)) {
  restore();
  window_.installEventFilter(this);
}

bool WindowPlacement::restore() {
  const QSettings settings(settingsFile_, QSettings::IniFormat);
  const QByteArray kept = settings.value(QString::fromUtf8(key)).toByteArray();
  // Without a stored value the bytes are empty and the window is left alone.
  return !kept.isEmpty() && window_.restoreGeometry(kept);
}

void WindowPlacement::save() const {
  QSettings settings(settingsFile_, QSettings::IniFormat);
  settings.setValue(QString::fromUtf8(key), window_.saveGeometry());
  settings.sync();
}

bool WindowPlacement::eventFilter(QObject* watched, QEvent* event) {
  // The filter sees the close before the window does, so the geometry is read while the window is
  // still open.
  if (watched == &window_ && event->type() == QEvent::Close) save();
  return QObject::eventFilter(watched, event);
}

}  // namespace quarvel
