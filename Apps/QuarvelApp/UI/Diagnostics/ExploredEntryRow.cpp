/*
 * Shows one listed entry in a row that can be reused for another: setEntry() swaps the texts,
 * while the check box, icon and button made by the constructor stay. sizeHint() measures the parts
 * and caches the result in `hint_`; places() turns it into rectangles, which place() applies to
 * the controls and paintEvent() uses for the texts and icon. Whatever changes a measured part must
 * empty `hint_` before the row is placed again.
 */
#include "UI/Diagnostics/ExploredEntryRow.h"

#include <QCheckBox>
#include <QEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

#include <algorithm>
#include <cmath>

#include "UI/Shell/SymbolIcons.h"

namespace quarvel {

namespace {

// As a label aligns its text by default.
constexpr int labelAlignment = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs;

}  // namespace

ExploredEntryRow::ExploredEntryRow(const Kind& kind, QWidget* parent)
    : SelectableTextRow(false, parent) {
  setObjectName(kind.file ? QStringLiteral("fileRow") : QStringLiteral("folderRow"));
  if (kind.toggle) {
    // Without a text of its own: the name is read by accessibility only.
    toggle_ = new QCheckBox(this);
    toggle_->setObjectName(QStringLiteral("trashToggle"));
    // Reads `entry_` at the click, so a reused row reports the entry it shows now. clicked() stays
    // silent when code sets the check mark, which keeps a redraw from looking like a choice.
    connect(toggle_, &QCheckBox::clicked, this, [this](bool on) { emit toggled(entry_, on); });
  }
  if (kind.file) icon_ = SymbolIcons::icon("doc").pixmap(16, 16);
  button_ = new QPushButton(kind.showText, this);
  connect(button_, &QPushButton::clicked, this, [this] { emit revealRequested(entry_); });
  setSelectableFont(font());
}

void ExploredEntryRow::setEntry(const QString& name, const QString& size, const QString& revealName,
                                const QString& selectName) {
  // Taken before any change, and it also fills `hint_`: an invalid `hint_` further down means that
  // the name or the size was replaced.
  const QSize before = sizeHint();
  // A null QString equals an empty one, so the second test lets a first, empty name through to set
  // the texts.
  if (name != entry_ || entry_.isNull()) {
    entry_ = name;
    setSelectableText(name);
    setAccessibleName(name);
    button_->setAccessibleName(revealName + name);
    if (toggle_ != nullptr) {
      toggle_->setAccessibleName(selectName + name);
      toggle_->setToolTip(selectName + name);
    }
    hint_ = {};
  }
  if (size != size_ || sizeExtent_.isEmpty()) {
    size_ = size;
    sizeExtent_ = labelTextSize(size);
    setAccessibleDescription(size);
    hint_ = {};
  }
  if (hint_.isValid()) return;
  if (sizeHint() != before) updateGeometry();
  // Needed even at an unchanged row size, when no resize event comes to move the controls.
  place();
  update();
}

QSize ExploredEntryRow::labelTextSize(const QString& text) const {
  // As a label measures its plain text.
  return fontMetrics()
      .boundingRect(QRect(0, 0, 2000, 2000), labelAlignment & ~Qt::AlignVCenter, text)
      .size();
}

int ExploredEntryRow::spacing() const {
  // A negative metric means that the style has no single spacing and wants to be asked for each
  // pair of control types.
  const int spacing = style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, this);
  return spacing >= 0 ? spacing
                      : style()->layoutSpacing(QSizePolicy::Label, QSizePolicy::Label,
                                               Qt::Horizontal, nullptr, this);
}

QSize ExploredEntryRow::sizeHint() const {
  if (hint_.isValid()) return hint_;
  const int gap = spacing();
  // Starts one gap short because `add` puts a gap after each part. Parts of 20, 16, 100, 40 and 60
  // with a gap of 6 give 260: 236 and four gaps.
  int width = -gap;
  int height = 0;
  const auto add = [&](QSize size) {
    width += size.width() + gap;
    height = std::max(height, size.height());
  };
  if (toggle_ != nullptr) add(toggle_->sizeHint());
  if (!icon_.isNull()) add(icon_.deviceIndependentSize().toSize());
  add({pixelCeiling(selectable().natural()), pixelCeiling(selectable().height(0))});
  add(sizeExtent_);
  add(button_->sizeHint());
  hint_ = {width, height};
  return hint_;
}

ExploredEntryRow::Places ExploredEntryRow::places() const {
  Places places;
  const int gap = spacing();
  const int height = this->height();
  // Narrower than its hint, the row keeps its parts and lets the right end go.
  const int width = std::max(this->width(), sizeHint().width());
  const auto centred = [&](QSize size, int x) {
    return QRect(x, (height - size.height()) / 2, size.width(), size.height());
  };
  int x = 0;
  if (toggle_ != nullptr) {
    places.toggle = centred(toggle_->sizeHint(), x);
    x += places.toggle.width() + gap;
  }
  if (!icon_.isNull()) {
    places.icon = QRect(x, 0, icon_.deviceIndependentSize().toSize().width(), height);
    x += places.icon.width() + gap;
  }
  places.name = QRectF(x, 0, pixelCeiling(selectable().natural()), height);
  // Button and size are placed from the right edge. In a row 300 wide with a button of 60, a size
  // of 40 and a gap of 6, they start at 240 and 194; the slack falls between name and size.
  places.button = centred(button_->sizeHint(), width - button_->sizeHint().width());
  places.size =
      QRect(places.button.x() - gap - sizeExtent_.width(), 0, sizeExtent_.width(), height);
  return places;
}

void ExploredEntryRow::place() {
  const Places places = this->places();
  if (toggle_ != nullptr) toggle_->setGeometry(places.toggle);
  button_->setGeometry(places.button);
}

// The extent and the hint belong to the former font, so both are renewed before place(), which
// reads them through places().
void ExploredEntryRow::restyle() {
  setSelectableFont(font());
  sizeExtent_ = labelTextSize(size_);
  hint_ = {};
  place();
}

void ExploredEntryRow::resizeEvent(QResizeEvent* event) {
  place();
  QWidget::resizeEvent(event);
}

void ExploredEntryRow::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const Places places = this->places();
  if (!icon_.isNull()) {
    style()->drawItemPixmap(&painter, places.icon, labelAlignment, icon_);
  }
  // Centred as a label centres its text's lines.
  const qreal top = std::floor(std::max((height() - selectable().height(0)) / 2, qreal(0)));
  painter.setPen(palette().color(QPalette::WindowText));
  drawSelectable(painter, QPointF(places.name.x(), top));
  style()->drawItemText(&painter, places.size, labelAlignment | Qt::TextForceLeftToRight, palette(),
                        isEnabled(), size_, QPalette::WindowText);
}

}  // namespace quarvel
