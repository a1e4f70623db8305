#pragma once

#include <QRectF>
#include <QString>
#include <QWidget>

#include "UI/Diagnostics/PaintedText.h"

namespace quarvel {

// A row that paints one of its texts selectable, as a label selectable by
// mouse is: dragging selects, a double click takes a word, the copy and
// select-all keys and the context menu work on it, and the selection
// clipboard gets what is selected. The row says where it draws the text.
class SelectableTextRow : public QWidget {
 public:
  QString selectedText() const;
  // The selection as character positions; empty when both are equal.
  void select(int anchor, int position);

 protected:
  SelectableTextRow(bool wraps, QWidget* parent);

  const PaintedText& selectable() const { return text_; }
  // A new text lets go of the selection.
  void setSelectableText(const QString& text);
  void setSelectableFont(const QFont& font) { text_.setFont(font); }
  void drawSelectable(QPainter& painter, QPointF at) const;

  // Where the text is, as the area a press selects in (its left edge and
  // top where the text starts), and the width it is laid out at.
  virtual QRectF selectableArea() const = 0;
  virtual int selectableWidth() const = 0;
  // The font or the style changed: the row measures its texts again.
  virtual void restyle() = 0;

  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  bool hasSelection() const { return anchor_ != position_; }
  int cursorAt(QPointF point) const;
  void copy() const;

  PaintedText text_;
  int anchor_ = 0;
  int position_ = 0;
  bool selecting_ = false;
};

}  // namespace quarvel
