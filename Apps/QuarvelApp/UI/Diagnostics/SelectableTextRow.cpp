/*
 * Gives a painted text the selection behaviour of a label. The selection is a pair of character
 * positions, the fixed end in anchor_ and the moving end in position_, in either order; mouse,
 * keys and menu change it through select(), which clamps and repaints. The subclass supplies the
 * text's area and width and calls drawSelectable() when painting. Drawing and hit testing must use
 * the same area and width, or a click would land on another character than the one under the
 * pointer.
 */
#include "UI/Diagnostics/SelectableTextRow.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace quarvel {

namespace {

// Qt's own texts for the menu of a selectable label, in the window's language.
QString labelMenuText(const char* text, QKeySequence::StandardKey key) {
  // The context must be Qt's own class name for its translations to be found; otherwise
  // translate() returns the English source. QMenu shows what follows the tab in the shortcut
  // column.
  return QCoreApplication::translate("QWidgetTextControl", text) + QLatin1Char('\t') +
         QKeySequence(key).toString(QKeySequence::NativeText);
}

}  // namespace

SelectableTextRow::SelectableTextRow(bool wraps, QWidget* parent) : QWidget(parent), text_(wraps) {
  // The copy and select-all keys arrive only with focus, which a click gives; the Tab key does not
  // stop here.
  setFocusPolicy(Qt::ClickFocus);
  // Without tracking, moves are reported only while a button is down and the I-beam would not
  // appear on hover.
  setMouseTracking(true);
}

void SelectableTextRow::setSelectableText(const QString& text) {
  // Setting the same text again keeps the user's selection. A different text resets both
  // positions, since they index into the old one.
  if (text == text_.text()) return;
  text_.setText(text);
  anchor_ = position_ = 0;
  selecting_ = false;
}

// Out-of-range positions are clamped: select(0, 99) on a text of 5 characters selects 0 to 5.
void SelectableTextRow::select(int anchor, int position) {
  const int length = static_cast<int>(text_.text().size());
  anchor_ = std::clamp(anchor, 0, length);
  position_ = std::clamp(position, 0, length);
  update();
}

QString SelectableTextRow::selectedText() const {
  // A backward drag leaves the anchor behind the position: anchor 7 and position 3 give mid(3, 4).
  return text_.text().mid(std::min(anchor_, position_), std::abs(anchor_ - position_));
}

void SelectableTextRow::drawSelectable(QPainter& painter, QPointF at) const {
  QList<QTextLayout::FormatRange> selection;
  if (hasSelection()) {
    QTextLayout::FormatRange range;
    range.start = std::min(anchor_, position_);
    range.length = std::abs(anchor_ - position_);
    range.format.setBackground(palette().brush(QPalette::Highlight));
    range.format.setForeground(palette().brush(QPalette::HighlightedText));
    selection.append(range);
  }
  text_.draw(painter, at, selectableWidth(), selection);
}

int SelectableTextRow::cursorAt(QPointF point) const {
  return text_.cursorAt(point - selectableArea().topLeft(), selectableWidth());
}

void SelectableTextRow::copy() const {
  if (hasSelection()) QApplication::clipboard()->setText(selectedText());
}

bool SelectableTextRow::event(QEvent* event) {
  // No move event follows once the pointer is outside, so the I-beam is dropped here.
  if (event->type() == QEvent::Leave) unsetCursor();
  return QWidget::event(event);
}

void SelectableTextRow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    // Measured again first, so that the layout, told by updateGeometry() to ask for the size anew,
    // gets one for the new font. Palette and enabled changes below affect only colours and need
    // just a repaint.
    restyle();
    updateGeometry();
    update();
  } else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange) {
    update();
  }
  QWidget::changeEvent(event);
}

void SelectableTextRow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && selectableArea().contains(event->position())) {
    const int at = cursorAt(event->position());
    selecting_ = true;
    // Both ends start at the press, an empty selection; dragging then moves only position_.
    select(at, at);
    event->accept();
    return;
  }
  // A left press beside the text clears the selection.
  if (event->button() == Qt::LeftButton) select(0, 0);
  QWidget::mousePressEvent(event);
}

void SelectableTextRow::mouseMoveEvent(QMouseEvent* event) {
  // A drag that began in the text goes on outside its area, so the area is not checked here.
  if (selecting_) {
    select(anchor_, cursorAt(event->position()));
    return;
  }
  if (selectableArea().contains(event->position()))
    setCursor(Qt::IBeamCursor);
  else
    unsetCursor();
  QWidget::mouseMoveEvent(event);
}

void SelectableTextRow::mouseReleaseEvent(QMouseEvent* event) {
  if (selecting_ && event->button() == Qt::LeftButton) {
    selecting_ = false;
    // The selection clipboard of X11 holds what was last selected.
    QClipboard* clipboard = QApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection()) {
      clipboard->setText(selectedText(), QClipboard::Selection);
    }
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void SelectableTextRow::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !selectableArea().contains(event->position())) {
    QWidget::mouseDoubleClickEvent(event);
    return;
  }
  const int position = cursorAt(event->position());
  const QTextLayout& lines = text_.layout(selectableWidth());
  int start = position;
  int end = position;
  // At the very end of the text there is no word to take, and the selection stays empty.
  if (position < static_cast<int>(text_.text().size())) {
    // Forward first, then back: going back straight from a word's first character would land in
    // the word before. In "one two" a double click at 1 gives end 4, then start 0, and trimming
    // the space leaves 0 to 3.
    end = lines.nextCursorPosition(position, QTextLayout::SkipWords);
    start = lines.previousCursorPosition(end, QTextLayout::SkipWords);
    // The word without the spaces after it, as a label takes it.
    while (end > start && text_.text().at(end - 1).isSpace()) --end;
  }
  select(start, end);
}

void SelectableTextRow::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    copy();
  } else if (event->matches(QKeySequence::SelectAll)) {
    select(0, static_cast<int>(text_.text().size()));
  } else {
    // The base class ignores other keys, which lets them travel on to the parent.
    QWidget::keyPressEvent(event);
  }
}

void SelectableTextRow::contextMenuEvent(QContextMenuEvent* event) {
  if (!selectableArea().contains(event->pos())) {
    QWidget::contextMenuEvent(event);
    return;
  }
  // Can live on the stack because exec() returns only once the menu has closed.
  QMenu menu;
  QAction* copyAction = menu.addAction(labelMenuText("&Copy", QKeySequence::Copy));
  copyAction->setEnabled(hasSelection());
  connect(copyAction, &QAction::triggered, this, [this] { copy(); });
  QAction* all = menu.addAction(labelMenuText("Select All", QKeySequence::SelectAll));
  connect(all, &QAction::triggered, this,
          [this] { select(0, static_cast<int>(text_.text().size())); });
  menu.exec(event->globalPos());
}

}  // namespace quarvel
