/*
 * Builds and paints one clickable row of a storage-area list: a category symbol, a column with
 * name, owner and an optional running note, and a column with size and state. The constructor
 * fills the labels once from the row, and later only the selection changes. Background and focus
 * outline are painted by hand beneath the labels.
 */
#include "UI/StorageAreas/StorageAreaRowCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "UI/Shell/CategoryTheme.h"
#include "UI/Shell/SymbolIcons.h"
#include "UI/StorageAreas/StorageAreaTexts.h"
#include "UI/StorageAreas/StorageAreaWidgets.h"

namespace quarvel {

using namespace storage_area_widgets;
namespace texts = storage_area_texts;

namespace {

constexpr int padding = 13;
constexpr qreal cornerRadius = 10;
// The accent's share of a selected card's background.
constexpr float selectedOpacity = 0.12f;

}  // namespace

// Keeps only the row's id and the language, so a changed row needs a new card.
StorageAreaRowCard::StorageAreaRowCard(const StorageAreaRow& row, CleaningCategory category,
                                       bool english, const Localizer& sizes, QWidget* parent)
    : QAbstractButton(parent), rowID_(row.id), english_(english) {
  setObjectName(QStringLiteral("rowCard"));
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
  // Never drawn by paintEvent(); the visible name is the label below.
  setText(qt(row.name));
  setAccessibleName(qt(texts::rowAccessibleName(row, english)));

  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(padding, padding, padding, padding);
  line->setSpacing(12);
  auto* symbol = new QLabel(this);
  symbol->setPixmap(SymbolIcons::icon(quarvel::icon(category)).pixmap(20, 20));
  line->addWidget(symbol, 0, Qt::AlignVCenter);

  auto* names = new QVBoxLayout;
  names->setSpacing(5);
  QLabel* name = label(qt(row.name), TextStyle::headline, false, this);
  name->setObjectName(QStringLiteral("rowName"));
  names->addWidget(name);
  QLabel* owner = label(qt(texts::ownerText(row.owner, english)), TextStyle::caption, true, this);
  owner->setObjectName(QStringLiteral("rowOwner"));
  names->addWidget(owner);
  if (row.running) {
    QLabel* running = label(pair(english, "Open during analysis", "Abierto durante el análisis"),
                            TextStyle::caption, false, this);
    running->setObjectName(QStringLiteral("rowRunning"));
    makeOrange(*running);
    names->addWidget(running);
  }
  // The stretch of 1 gives spare width to the names, which keeps the figures at the right edge.
  line->addLayout(names, 1);

  auto* figures = new QVBoxLayout;
  figures->setSpacing(5);
  QLabel* size = label(qt(texts::rowSizeText(row, english, sizes)), TextStyle::body, false, this);
  size->setObjectName(QStringLiteral("rowSize"));
  size->setWordWrap(false);
  size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  figures->addWidget(size);
  QLabel* state = label(qt(texts::stateLabel(row.state, english)), TextStyle::caption, true, this);
  state->setObjectName(QStringLiteral("rowState"));
  state->setWordWrap(false);
  state->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  figures->addWidget(state);
  line->addLayout(figures);

  // The whole card is the button.
  for (QLabel* child : findChildren<QLabel*>()) {
    // Without this a label would receive the mouse events meant for the card. It must follow the
    // creation of all labels, since only existing children are found.
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  setSelected(false);
}

// Also updates the accessible description, because the colour alone tells a screen reader nothing;
// an empty one clears the earlier state.
void StorageAreaRowCard::setSelected(bool selected) {
  selected_ = selected;
  setAccessibleDescription(selected ? pair(english_, "Selected", "Seleccionado") : QString());
  update();
}

void StorageAreaRowCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
  if (selected_) {
    QColor accent = CategoryTheme::accent().resolve(*this);
    // The tint replaces the panel colour instead of covering it: 12 percent accent over whatever
    // lies behind the card.
    accent.setAlphaF(selectedOpacity);
    painter.fillPath(shape, accent);
  } else {
    painter.fillPath(shape, CategoryTheme::panel().resolve(*this));
  }
  // Drawn after the fill and independent of the selection, so a selected card with keyboard focus
  // shows both tint and outline.
  if (hasFocus()) {
    painter.setPen(QPen(CategoryTheme::accent().resolve(*this), 1));
    painter.drawPath(shape);
  }
}

}  // namespace quarvel
