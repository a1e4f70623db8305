/*
 * Supplies the shared look and building blocks of category pages: palette colours, labels, columns
 * and a busy row. The functions keep no state; they change the widget or layout they are given, or
 * return a new one for the caller to place.
 */
#include "UI/Shell/CategoryPageParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "UI/Shell/CategoryTheme.h"
#include "UI/Shell/TextStyle.h"

namespace quarvel::category_page {

void paint(QWidget& page) {
  page.setAutoFillBackground(true);
  QPalette palette = page.palette();
  // The palette holds the colours as resolved now, so they stay the same until paint() runs again.
  palette.setColor(QPalette::Window, CategoryTheme::background().resolve(page));
  palette.setColor(QPalette::Highlight, CategoryTheme::accent().resolve(page));
  page.setPalette(palette);
}

QLabel* secondaryLabel(const QString& text, TextStyle style, QWidget* parent) {
  QLabel* label = makeLabel(text, style, parent);
  makeSecondary(*label);
  return label;
}

void paintText(QLabel& label, const QColor& color) {
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, color);
  label.setPalette(palette);
}

QVBoxLayout* plainColumn(QWidget* owner, int spacing) {
  auto* column = new QVBoxLayout(owner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  return column;
}

void clear(QLayout* layout) {
  // takeAt(0) gives null once the layout is empty, which ends the loop. Deleting an item does not
  // delete its widget, so the widget goes first, while the item can still name it; a spacer has
  // none, and deleting null does nothing.
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
}

QWidget* progressRow(const QString& text, int barWidth, QWidget* parent, QLabel** label) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  auto* indicator = new QProgressBar(row);
  // A range of 0 to 0 puts the bar in its busy state, with no percentage.
  indicator->setRange(0, 0);
  indicator->setTextVisible(false);
  indicator->setMaximumWidth(barWidth);
  indicator->setAccessibleName(text);
  line->addWidget(indicator);
  QLabel* made = makeLabel(text, TextStyle::body, row);
  line->addWidget(made, 1);
  if (label != nullptr) *label = made;
  return row;
}

}  // namespace quarvel::category_page
