#pragma once

#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <string>

#include "UI/Shell/CategoryTheme.h"
#include "UI/Shell/TextStyle.h"

class QLabel;

// The building blocks of the storage-area screens.
namespace quarvel::storage_area_widgets {

// The English or the Spanish text of a pair.
inline QString pair(bool english, const char* en, const char* es) {
  return QString::fromUtf8(english ? en : es);
}

inline QString qt(const std::string& text) {
  return QString::fromStdString(text);
}

// A plain-text label of the style, in the secondary colour when asked.
QLabel* label(const QString& text, TextStyle style, bool secondary = false,
              QWidget* parent = nullptr);
// Outside text (a path) the user can select and copy.
QLabel* selectableLabel(const QString& text, TextStyle style, bool secondary = false,
                        QWidget* parent = nullptr);
void makeOrange(QLabel& label);

// A frameless vertical scroll area that shows the screen's background
// around its content.
QScrollArea* scrollArea(QWidget* content, QWidget* parent = nullptr);

// A scroll area as tall as its content at its current width, up to a
// bound; beyond it the content scrolls.
class BoundedScrollArea : public QScrollArea {
  Q_OBJECT

 public:
  BoundedScrollArea(QWidget* content, int maximumHeight, QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fitHeight();

  int bound_;
};

// A panel of one theme colour with rounded corners, behind its children.
class RoundedPanel : public QWidget {
  Q_OBJECT

 public:
  explicit RoundedPanel(qreal radius, QWidget* parent = nullptr,
                        const AdaptiveColor& fill = CategoryTheme::panel());

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal radius_;
  AdaptiveColor fill_;
};

}  // namespace quarvel::storage_area_widgets
