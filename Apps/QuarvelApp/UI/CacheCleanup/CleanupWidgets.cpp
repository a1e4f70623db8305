/*
 * Creates, colours and finds the labels, buttons and scroll areas that the clean-up pages are put
 * together from, mostly by handing the work to the shared shell helpers.
 */
#include "UI/CacheCleanup/CleanupWidgets.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include "UI/Shell/BusySheet.h"
#include "UI/Shell/CategoryTheme.h"

namespace quarvel::cleanup_widgets {
namespace {

void paint(QLabel& label, const QColor& color) {
  // Changes a copy of the label's palette, so its other colours stay as they were.
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, color);
  label.setPalette(palette);
}

}  // namespace

QWidget* symbolLabel(std::string_view symbol, const QString& text, TextStyle style,
                     QWidget* parent) {
  return makeSymbolLabel(symbol, text, style, parent);
}

QLabel* textOf(QWidget* symbolLabel) {
  // Searches by object name and returns null when no label called "text" is found. Callers here
  // dereference the result directly, so pass only widgets from symbolLabel().
  return symbolLabel->findChild<QLabel*>(QStringLiteral("text"));
}

void paintOrange(QLabel& label) {
  paint(label, QColor(255, 149, 0));
}

void paintAccent(QLabel& label) {
  paint(label, CategoryTheme::accent().resolve(label));
}

void makeDestructive(QPushButton& button) {
  BusySheet::destructive(&button);
}

QScrollArea* scrollArea(QWidget* content, QWidget* parent) {
  auto* area = new QScrollArea(parent);
  area->setFrameShape(QFrame::NoFrame);
  // Makes the content follow the viewport's width, so text wraps instead of being cut off where no
  // horizontal bar is offered.
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->viewport()->setAutoFillBackground(false);
  area->setWidget(content);
  // setWidget() gives the content a background of its own.
  content->setAutoFillBackground(false);
  return area;
}

}  // namespace quarvel::cleanup_widgets
