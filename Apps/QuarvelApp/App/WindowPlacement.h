#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace quarvel {

// Keeps the main window's size and place across starts, in the settings
// file (QWidget::saveGeometry under one key). A window restored this way
// still keeps its own minimum size; without a kept value it opens as it was
// built. The desktop may place a window where it likes all the same.
class WindowPlacement : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* key = "Quarvel.windowGeometry";

  // Watches `window` (and lives as long as it): restores what the file
  // keeps now, and writes the size and place each time the window closes.
  WindowPlacement(QWidget& window, QString settingsFile);

  // Puts the window where the file says; false when it keeps nothing usable.
  bool restore();
  void save() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& window_;
  QString settingsFile_;
};

}  // namespace quarvel
