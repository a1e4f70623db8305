#pragma once

#include <QString>
#include <QWidget>

#include "UI/Diagnostics/SelectableTextRow.h"

namespace quarvel {

// One row of the candidate list: the path (bold, wrapping, selectable with
// the mouse and copied with the usual keys or the context menu), the size
// and age, the reasons (caption font, secondary colour), and a divider under
// them. The row lays out and paints its texts itself: a page of 50 rows made
// of a label per line, a layout and a frame each was most of what the window
// did at the end of a walk.
class CandidateRow : public SelectableTextRow {
  Q_OBJECT

 public:
  CandidateRow(const QString& path, const QString& detail, const QString& reasons,
               QWidget* parent = nullptr);

  QString path() const { return selectable().text(); }
  QString detail() const { return detail_.text(); }
  QString reasons() const { return reasons_.text(); }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  QRectF selectableArea() const override;
  int selectableWidth() const override { return width(); }
  void restyle() override;

 private:
  int minimumWidth() const;

  PaintedText detail_{false};
  PaintedText reasons_{true};
};

}  // namespace quarvel
