#pragma once

#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <array>
#include <memory>

namespace quarvel {

// One row of the candidate list: the path (bold, wrapping, selectable with
// the mouse and copied with the usual keys or the context menu), the size
// and age, the reasons (caption font, secondary colour), and a divider under
// them. The row lays out and paints its texts itself: a page of 50 rows made
// of a label per line, a layout and a frame each was most of what the window
// did at the end of a walk.
class CandidateRow : public QWidget {
  Q_OBJECT

 public:
  CandidateRow(const QString& path, const QString& detail, const QString& reasons,
               QWidget* parent = nullptr);

  QString path() const { return lines_[pathLine].text; }
  QString detail() const { return lines_[detailLine].text; }
  QString reasons() const { return lines_[reasonsLine].text; }
  QString selectedText() const;
  // The path's selection as character positions; empty when both are equal.
  void select(int anchor, int position);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  enum Line : std::size_t { pathLine, detailLine, reasonsLine };
  struct Text {
    QString text;
    QFont font;
    bool wraps = true;
    // Shaped once; laid out for `width` only, a new width breaks its lines
    // again.
    std::unique_ptr<QTextLayout> layout;
    int width = -1;
    qreal height = 0;
    qreal longestWord = 0;  // the narrowest it can be: its whole line if it does not wrap
    qreal natural = 0;      // on one line
  };

  void setFonts();
  Text& laidOut(Line line, int width) const;
  int minimumWidth() const;
  int textWidth() const { return width(); }
  int cursorAt(const QPoint& point) const;
  QRectF pathRect() const;
  void copySelection() const;
  void selectWord(int position);

  mutable std::array<Text, 3> lines_;
  int anchor_ = 0;
  int position_ = 0;
  bool selecting_ = false;
};

}  // namespace quarvel
