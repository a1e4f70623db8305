#pragma once

#include <QLayout>
#include <QList>

namespace quarvel {

// Items in as many equal columns as fit, each at least `minimumColumnWidth`
// wide, filled row by row from the leading edge; the rows take the height of
// their tallest item.
class AdaptiveGridLayout : public QLayout {
 public:
  AdaptiveGridLayout(int minimumColumnWidth, int columnSpacing, int rowSpacing,
                     QWidget* parent = nullptr);
  ~AdaptiveGridLayout() override;

  // The number of columns at a width of the contents.
  int columnsFor(int width) const;

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Lays out within `rect` when `apply`; returns the height used.
  int arrange(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> items_;
  int minimumColumnWidth_;
  int columnSpacing_;
  int rowSpacing_;
};

}  // namespace quarvel
