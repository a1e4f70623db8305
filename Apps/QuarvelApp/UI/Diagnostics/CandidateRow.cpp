#include "UI/Diagnostics/CandidateRow.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextLine>

#include <algorithm>
#include <cmath>

#include "UI/Pages/ModuleWidgets.h"

namespace quarvel {

namespace {

// The rows' geometry: padding above and below, the gap between lines, the
// divider's height (a plain horizontal frame's).
constexpr int padding = 6;
constexpr int gap = 5;
constexpr int dividerHeight = 3;
// Wide enough for any single line that does not wrap.
constexpr qreal unbounded = 1'000'000;

// Lays `layout` out at `width` (wrapping at word boundaries, as a wrapping
// label does) and returns the height of its lines.
qreal layOut(QTextLayout& layout, qreal width) {
  const qreal leading = QFontMetricsF(layout.font()).leading();
  qreal y = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    if (line.lineNumber() > 0) y += leading;
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout.endLayout();
  return y;
}

int ceiling(qreal value) {
  return static_cast<int>(std::ceil(value - 1e-6));
}

// Qt's own texts for the menu of a selectable label, in the window's language.
QString labelMenuText(const char* text, QKeySequence::StandardKey key) {
  return QCoreApplication::translate("QWidgetTextControl", text) + QLatin1Char('\t') +
         QKeySequence(key).toString(QKeySequence::NativeText);
}

}  // namespace

CandidateRow::CandidateRow(const QString& path, const QString& detail, const QString& reasons,
                           QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("candidateRow"));
  lines_[pathLine].text = path;
  lines_[detailLine].text = detail;
  lines_[detailLine].wraps = false;
  lines_[reasonsLine].text = reasons;
  setFonts();
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setFocusPolicy(Qt::ClickFocus);
  setMouseTracking(true);
  setAccessibleName(path);
  setAccessibleDescription(detail + QStringLiteral(" \u00B7 ") + reasons);
}

void CandidateRow::setFonts() {
  lines_[pathLine].font = moduleWidgets::headlineFont(font());
  lines_[detailLine].font = font();
  QFont caption = font();
  caption.setPointSizeF(caption.pointSizeF() * 0.85);
  lines_[reasonsLine].font = caption;
  for (Text& line : lines_) {
    line.layout.reset();
    line.width = -1;
  }
}

CandidateRow::Text& CandidateRow::laidOut(Line which, int width) const {
  Text& line = lines_[which];
  const int wanted = line.wraps ? std::max(width, 1) : 0;
  if (line.layout != nullptr && line.width == wanted) return line;
  if (line.layout == nullptr) {
    line.layout = std::make_unique<QTextLayout>(line.text, line.font);
    QTextOption option;
    option.setWrapMode(line.wraps ? QTextOption::WordWrap : QTextOption::NoWrap);
    line.layout->setTextOption(option);
    // Keeps the shaped text between layouts: the widths below and every
    // width the column asks about break lines of one shaping.
    line.layout->setCacheEnabled(true);
    layOut(*line.layout, unbounded);
    line.natural = line.layout->lineCount() > 0 ? line.layout->lineAt(0).naturalTextWidth() : 0;
    line.longestWord = line.natural;
    if (line.wraps) {
      layOut(*line.layout, 0);
      line.longestWord = 0;
      for (int index = 0; index < line.layout->lineCount(); ++index) {
        line.longestWord = std::max(line.longestWord, line.layout->lineAt(index).naturalTextWidth());
      }
    }
  }
  line.height = layOut(*line.layout, line.wraps ? wanted : unbounded);
  line.width = wanted;
  return line;
}

int CandidateRow::heightForWidth(int width) const {
  int height = padding;
  for (Line line : {pathLine, detailLine, reasonsLine}) {
    height += ceiling(laidOut(line, width).height) + gap;
  }
  return height + dividerHeight + padding;
}

int CandidateRow::minimumWidth() const {
  qreal widest = 0;
  for (Line line : {pathLine, detailLine, reasonsLine}) {
    widest = std::max(widest, laidOut(line, width()).longestWord);
  }
  return ceiling(widest);
}

QSize CandidateRow::minimumSizeHint() const {
  const int width = minimumWidth();
  return {width, heightForWidth(width)};
}

QSize CandidateRow::sizeHint() const {
  // As a wrapping label: one line up to about 80 characters, then wrapped.
  qreal natural = 0;
  for (Line line : {pathLine, detailLine, reasonsLine}) {
    natural = std::max(natural, laidOut(line, this->width()).natural);
  }
  const int cap = ceiling(QFontMetricsF(font()).averageCharWidth() * 80);
  const int width = std::max(minimumWidth(), std::min(ceiling(natural), cap));
  return {width, heightForWidth(width)};
}

QRectF CandidateRow::pathRect() const {
  const Text& path = laidOut(pathLine, textWidth());
  return {0, padding, static_cast<qreal>(width()), path.height};
}

bool CandidateRow::event(QEvent* event) {
  if (event->type() == QEvent::Leave) unsetCursor();
  return QWidget::event(event);
}

void CandidateRow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    setFonts();
    updateGeometry();
    update();
  } else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange) {
    update();
  }
  QWidget::changeEvent(event);
}

void CandidateRow::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const int width = textWidth();
  int y = padding;

  QList<QTextLayout::FormatRange> selection;
  if (anchor_ != position_) {
    QTextLayout::FormatRange range;
    range.start = std::min(anchor_, position_);
    range.length = std::abs(anchor_ - position_);
    range.format.setBackground(palette().brush(QPalette::Highlight));
    range.format.setForeground(palette().brush(QPalette::HighlightedText));
    selection.append(range);
  }
  struct Drawn {
    Line line;
    QPalette::ColorRole role;
  };
  for (Drawn drawn : {Drawn{pathLine, QPalette::WindowText}, Drawn{detailLine, QPalette::WindowText},
                      Drawn{reasonsLine, QPalette::PlaceholderText}}) {
    Text& line = laidOut(drawn.line, width);
    painter.setPen(palette().color(drawn.role));
    line.layout->draw(&painter, QPointF(0, y),
                      drawn.line == pathLine ? selection : QList<QTextLayout::FormatRange>{});
    y += ceiling(line.height) + gap;
  }

  // The divider as the style draws a plain horizontal frame.
  QStyleOptionFrame divider;
  divider.initFrom(this);
  divider.rect = QRect(0, y, width, dividerHeight);
  divider.frameShape = QFrame::HLine;
  divider.lineWidth = 1;
  divider.midLineWidth = 0;
  style()->drawControl(QStyle::CE_ShapedFrame, &divider, &painter, this);
}

int CandidateRow::cursorAt(const QPoint& point) const {
  const Text& path = laidOut(pathLine, textWidth());
  const QPointF inside = QPointF(point) - QPointF(0, padding);
  const int count = path.layout->lineCount();
  if (count == 0) return 0;
  if (inside.y() < 0) return 0;
  for (int index = 0; index < count; ++index) {
    const QTextLine line = path.layout->lineAt(index);
    if (inside.y() < line.y() + line.height()) return line.xToCursor(inside.x());
  }
  return static_cast<int>(path.text.size());
}

void CandidateRow::select(int anchor, int position) {
  const int length = static_cast<int>(path().size());
  anchor_ = std::clamp(anchor, 0, length);
  position_ = std::clamp(position, 0, length);
  update();
}

QString CandidateRow::selectedText() const {
  return path().mid(std::min(anchor_, position_), std::abs(anchor_ - position_));
}

void CandidateRow::copySelection() const {
  if (anchor_ != position_) QApplication::clipboard()->setText(selectedText());
}

void CandidateRow::selectWord(int position) {
  const Text& path = laidOut(pathLine, textWidth());
  const int length = static_cast<int>(path.text.size());
  int start = position;
  int end = position;
  if (position < length) {
    end = path.layout->nextCursorPosition(position, QTextLayout::SkipWords);
    start = path.layout->previousCursorPosition(end, QTextLayout::SkipWords);
  }
  select(start, end);
}

void CandidateRow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && pathRect().contains(event->position())) {
    const int at = cursorAt(event->position().toPoint());
    selecting_ = true;
    select(at, at);
    event->accept();
    return;
  }
  if (event->button() == Qt::LeftButton) select(0, 0);
  QWidget::mousePressEvent(event);
}

void CandidateRow::mouseMoveEvent(QMouseEvent* event) {
  if (selecting_) {
    select(anchor_, cursorAt(event->position().toPoint()));
    return;
  }
  if (pathRect().contains(event->position())) setCursor(Qt::IBeamCursor);
  else unsetCursor();
  QWidget::mouseMoveEvent(event);
}

void CandidateRow::mouseReleaseEvent(QMouseEvent* event) {
  if (selecting_ && event->button() == Qt::LeftButton) {
    selecting_ = false;
    // The selection clipboard of X11 holds what was last selected.
    QClipboard* clipboard = QApplication::clipboard();
    if (anchor_ != position_ && clipboard->supportsSelection()) {
      clipboard->setText(selectedText(), QClipboard::Selection);
    }
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void CandidateRow::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && pathRect().contains(event->position())) {
    selectWord(cursorAt(event->position().toPoint()));
    return;
  }
  QWidget::mouseDoubleClickEvent(event);
}

void CandidateRow::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    copySelection();
  } else if (event->matches(QKeySequence::SelectAll)) {
    select(0, static_cast<int>(path().size()));
  } else {
    QWidget::keyPressEvent(event);
  }
}

void CandidateRow::contextMenuEvent(QContextMenuEvent* event) {
  if (!pathRect().contains(event->pos())) {
    QWidget::contextMenuEvent(event);
    return;
  }
  QMenu menu;
  QAction* copy = menu.addAction(labelMenuText("&Copy", QKeySequence::Copy));
  copy->setEnabled(anchor_ != position_);
  connect(copy, &QAction::triggered, this, [this] { copySelection(); });
  QAction* all = menu.addAction(labelMenuText("Select All", QKeySequence::SelectAll));
  connect(all, &QAction::triggered, this, [this] { select(0, static_cast<int>(path().size())); });
  menu.exec(event->globalPos());
}

}  // namespace quarvel
