/*
 * Builds the scrollable home page and replaces it as a whole whenever the applications model
 * changes. The constructor builds the first page before it connects to that model; later builds
 * assemble a new page aside, swap it in and restore the scroll position. The line about
 * interrupted moves belongs to the current page, so each build makes a new one and fills it from
 * the watched model, which outlasts the pages. Clicks on cards and on that line both end in the
 * `open_` callback.
 */
#include "UI/Window/CleaningOverviewView.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "UI/Applications/ApplicationsInventoryModel.h"
#include "UI/Pages/ModuleWidgets.h"
#include "UI/Shell/CategoryTheme.h"
#include "UI/Shell/PlannedCategoryRow.h"
#include "UI/Shell/TextStyle.h"
#include "UI/Shell/WrappingLinkButton.h"
#include "UI/TrashReview/InterruptedMovesModel.h"
#include "UI/TrashReview/InterruptedMovesTexts.h"
#include "UI/Window/CategoryCard.h"

namespace quarvel {
namespace {

// Array order is screen order, filled two to a row. The arrays have static storage, which lets the
// spans handed out below refer to them without copying.
constexpr CleaningCategory cacheGroup[] = {CleaningCategory::temporary, CleaningCategory::browsers,
                                           CleaningCategory::python, CleaningCategory::java};
constexpr CleaningCategory reviewGroup[] = {CleaningCategory::applications,
                                            CleaningCategory::codex};
constexpr CleaningCategory inspectGroup[] = {CleaningCategory::docker, CleaningCategory::trash};
constexpr CleaningCategory planned[] = {CleaningCategory::chatgpt, CleaningCategory::whatsapp};

using moduleWidgets::pick;

}  // namespace

std::span<const CleaningOverviewView::Group> CleaningOverviewView::groups() {
  // The returned span points into this table, so it must outlive the call; a plain local array
  // would leave the span dangling.
  static const Group table[] = {
      {"Limpiar cach\u00E9s", "Clean caches", cacheGroup},
      {"Revisar apps y proyectos", "Review apps and projects", reviewGroup},
      {"Consultar y recuperar", "Inspect and recover", inspectGroup},
  };
  return table;
}

std::span<const CleaningCategory> CleaningOverviewView::plannedCategories() {
  return planned;
}

CleaningOverviewView::CleaningOverviewView(bool english, Open open,
                                           ApplicationsInventoryModel* applications,
                                           QWidget* parent)
    : QScrollArea(parent), english_(english), open_(std::move(open)) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  build();
  if (applications != nullptr) {
    // Naming this view as the receiver ends the connection when the view is destroyed, even if the
    // model lives on.
    connect(applications, &ApplicationsInventoryModel::changed, this, &CleaningOverviewView::build);
  }
}

void CleaningOverviewView::build() {
  const bool english = english_;
  // A rebuild keeps the place the user scrolled to.
  const int scrolled = verticalScrollBar()->value();
  // Made without a parent, because the scroll area takes ownership in `setWidget` at the end.
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("categoryHome"));
  page->setAutoFillBackground(true);
  QPalette palette = page->palette();
  palette.setColor(QPalette::Window, CategoryTheme::background().resolve(*this));
  palette.setColor(QPalette::Highlight, CategoryTheme::accent().resolve(*this));
  page->setPalette(palette);

  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(28, 28, 28, 28);
  column->setSpacing(24);

  auto* header =
      makeLabel(pick(english, "Haz espacio, sin complicarte.", "Make room, keep it simple."),
                TextStyle::largeTitle, page);
  header->setAccessibleName(header->text());
  auto* subtitle = makeLabel(
      pick(english,
           "Elige una categor\u00EDa. Te mostraremos qu\u00E9 puedes limpiar antes de moverlo a "
           "Papelera.",
           "Choose a category. See what you can clean before anything moves to Trash."),
      TextStyle::body, page);
  makeSecondary(*subtitle);
  auto* intro = new QVBoxLayout;
  intro->setSpacing(8);
  intro->addWidget(header);
  intro->addWidget(subtitle);
  column->addLayout(intro);

  // Orange, and wrapped: a long count in either language never widens the
  // page past the window.
  movesLine_ = new WrappingLinkButton(QColor(255, 149, 0), page);
  movesLine_->setObjectName(QStringLiteral("interruptedMovesLine"));
  connect(movesLine_, &QPushButton::clicked, this, [this] {
    // An empty callback is allowed and makes the click do nothing; calling an empty std::function
    // would throw.
    if (open_) open_(CleaningCategory::trash);
  });
  column->addWidget(movesLine_, 0, Qt::AlignLeft);
  // The new line starts without text, so it is filled here instead of waiting for the next change
  // of the moves model. Its parent is the page, so making it visible now opens no window of its
  // own.
  showInterruptedMoves();

  for (const Group& group : groups()) {
    column->addWidget(section(pick(english, group.spanishTitle, group.englishTitle),
                              group.categories, english, page));
  }

  QWidget* footer = makeSymbolLabel(
      "trash",
      pick(english,
           "T\u00FA confirmas cada limpieza. Papelera no se vac\u00EDa autom\u00E1ticamente.",
           "You confirm each cleanup. Trash is never emptied automatically."),
      TextStyle::caption, page);
  if (auto* text = footer->findChild<QLabel*>(QStringLiteral("text"))) makeSecondary(*text);
  column->addWidget(footer);

  auto* plannedColumn = new QVBoxLayout;
  plannedColumn->setSpacing(10);
  auto* plannedHeading = makeLabel(inPreparationText(english), TextStyle::headline, page);
  makeSecondary(*plannedHeading);
  plannedColumn->addWidget(plannedHeading);
  for (CleaningCategory category : plannedCategories()) {
    plannedColumn->addWidget(new PlannedCategoryRow(category, english, page));
  }
  column->addLayout(plannedColumn);
  column->addStretch(1);
  // The model may change from inside a card's own click: the old page goes
  // once that click has returned.
  if (QWidget* old = takeWidget()) old->deleteLater();
  // `setWidget` deletes a page that is still installed at once, which is why the old one is taken
  // out first. On the first build there is none to take.
  setWidget(page);
  // The scroll bar clamps the value to its range, so a position beyond the end of a shorter page
  // becomes that page's end.
  verticalScrollBar()->setValue(scrolled);
}

void CleaningOverviewView::watchInterruptedMoves(InterruptedMovesModel& moves) {
  // Only the first model is taken, so a repeated call neither connects twice nor starts another
  // read. The pointer clears itself if the model is destroyed, after which a new model can be
  // watched.
  if (moves_) return;
  moves_ = &moves;
  connect(moves_, &InterruptedMovesModel::changed, this,
          &CleaningOverviewView::showInterruptedMoves);
  showInterruptedMoves();
  // Read last, with the connection already in place, so that a change the read reports reaches the
  // line. Until then it shows what the model already holds.
  moves_->read();
}

void CleaningOverviewView::showInterruptedMoves() {
  if (movesLine_ == nullptr) return;
  // Without a model, either not yet watched or already destroyed, the text is empty and the line
  // is hidden below.
  const QString line = moves_ == nullptr
                           ? QString()
                           : interrupted_move_texts::homeLine(moves_->itemCount(),
                                                              moves_->leftoverCount(), english_);
  movesLine_->setText(line);
  movesLine_->setAccessibleName(line);
  movesLine_->setVisible(!line.isEmpty());
}

QWidget* CleaningOverviewView::section(const QString& title,
                                       std::span<const CleaningCategory> categories, bool english,
                                       QWidget* parent) {
  auto* group = new QWidget(parent);
  auto* column = new QVBoxLayout(group);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(makeLabel(title, TextStyle::headline, group));
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(14);
  grid->setVerticalSpacing(14);
  for (int gridColumn = 0; gridColumn < 2; ++gridColumn) {
    grid->setColumnStretch(gridColumn, 1);
    // Two columns of at least 200 and a gap of 14 need 414; with the page's margins of 28 on each
    // side, the page needs at least 470.
    grid->setColumnMinimumWidth(gridColumn, 200);
  }
  int index = 0;
  for (CleaningCategory category : categories) {
    auto* card = new CategoryCard(category, english, group);
    // The category is captured by value because the loop variable is gone by the time the card is
    // clicked.
    connect(card, &QAbstractButton::clicked, this, [this, category] {
      if (open_) open_(category);
    });
    // Four categories fill cells (0,0), (0,1), (1,0) and (1,1); with an odd count the last row
    // keeps its right half empty.
    grid->addWidget(card, index / 2, index % 2);
    ++index;
  }
  column->addLayout(grid);
  return group;
}

}  // namespace quarvel
