/*
 * Arranges items in a grid whose column count follows the width it is given. Measuring and placing
 * share one pass, arrange(): heightForWidth() runs it without touching the items, and
 * setGeometry() runs it again to move them, so the height reported and the rows laid out come from
 * the same arithmetic. The layout owns the items added to it and deletes those it still holds when
 * destroyed.
 */
#include "UI/Pages/AdaptiveGridLayout.h"

#include <QWidget>

#include <algorithm>

namespace quarvel {

// The clamps keep the divisor in columnsFor() at 1 or more.
AdaptiveGridLayout::AdaptiveGridLayout(int minimumColumnWidth, int columnSpacing, int rowSpacing,
                                       QWidget* parent)
    : QLayout(parent),
      minimumColumnWidth_(std::max(1, minimumColumnWidth)),
      columnSpacing_(std::max(0, columnSpacing)),
      rowSpacing_(std::max(0, rowSpacing)) {
  setContentsMargins(0, 0, 0, 0);
}

AdaptiveGridLayout::~AdaptiveGridLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

// The last column needs no gap after it, so one gap is added to the width before dividing. With a
// minimum of 200 and a spacing of 10, a width of 640 gives 650 / 210 = 3 columns; a width below
// 200 still gives 1.
int AdaptiveGridLayout::columnsFor(int width) const {
  return std::max(1, (width + columnSpacing_) / (minimumColumnWidth_ + columnSpacing_));
}

void AdaptiveGridLayout::addItem(QLayoutItem* item) {
  items_.append(item);
}

int AdaptiveGridLayout::count() const {
  return static_cast<int>(items_.size());
}

QLayoutItem* AdaptiveGridLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* AdaptiveGridLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

Qt::Orientations AdaptiveGridLayout::expandingDirections() const {
  return Qt::Horizontal;
}

bool AdaptiveGridLayout::hasHeightForWidth() const {
  return true;
}

int AdaptiveGridLayout::heightForWidth(int width) const {
  return arrange(QRect(0, 0, width, 0), false);
}

QSize AdaptiveGridLayout::minimumSize() const {
  const QMargins margins = contentsMargins();
  return QSize(minimumColumnWidth_ + margins.left() + margins.right(),
               heightForWidth(minimumColumnWidth_ + margins.left() + margins.right()));
}

QSize AdaptiveGridLayout::sizeHint() const {
  return minimumSize();
}

void AdaptiveGridLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int AdaptiveGridLayout::arrange(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  QList<QLayoutItem*> shown;
  for (QLayoutItem* item : items_) {
    // Items that report themselves empty, such as hidden widgets, take no cell, so the following
    // ones close up.
    if (!item->isEmpty()) shown.append(item);
  }
  const QMargins margins = contentsMargins();
  if (shown.isEmpty()) return margins.top() + margins.bottom();
  const int columns = columnsFor(area.width());
  // In the example above, (640 - 20) / 3 = 206; the 2 pixels left over stay unused after the last
  // column.
  const int columnWidth = std::max(1, (area.width() - columnSpacing_ * (columns - 1)) / columns);
  int y = area.top();
  for (qsizetype start = 0; start < shown.size(); start += columns) {
    const qsizetype end = std::min<qsizetype>(start + columns, shown.size());
    int rowHeight = 0;
    for (qsizetype index = start; index < end; ++index) {
      QLayoutItem* item = shown.at(index);
      const int height =
          item->hasHeightForWidth() ? item->heightForWidth(columnWidth) : item->sizeHint().height();
      rowHeight = std::max(rowHeight, height);
    }
    if (apply) {
      for (qsizetype index = start; index < end; ++index) {
        const int column = static_cast<int>(index - start);
        const int x = area.left() + column * (columnWidth + columnSpacing_);
        shown.at(index)->setGeometry(QRect(x, y, columnWidth, rowHeight));
      }
    }
    y += rowHeight;
    if (end < shown.size()) y += rowSpacing_;
  }
  return y - area.top() + margins.top() + margins.bottom();
}

}  // namespace quarvel
