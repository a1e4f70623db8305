/*
 * Builds a scrolling page of fixed blocks once, then lets the model decide what each of them
 * shows. Button and card presses only call the model; its changed signal runs refresh(), which
 * switches the blocks on or off, rebuilds the results when the report differs and then passes the
 * selection to the cards and the detail panel. The model is not owned and may vanish first, so it
 * is held in a guarded pointer and tested before use. Hiding or destroying the page cancels a read
 * that is still running.
 */
#include "UI/StorageAreas/StorageAreaScreen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "QuarvelLocalization/LanguageEnvironment.h"
#include "UI/Shell/CategoryPageParts.h"
#include "UI/StorageAreas/StorageAreaDetails.h"
#include "UI/StorageAreas/StorageAreaRowCard.h"
#include "UI/StorageAreas/StorageAreaTexts.h"
#include "UI/StorageAreas/StorageAreaWidgets.h"

namespace quarvel {

using namespace storage_area_widgets;
namespace texts = storage_area_texts;
namespace details = storage_area_details;
using category_page::plainColumn;

namespace {

// Width of the detail panel; the row list takes what is left. In results 900 wide, with the 18
// between the two, the rows get 597 while the panel shows and all 900 while it is hidden.
constexpr int detailWidth = 285;
// About three cards.
constexpr int rowListMinimumHeight = 200;

// Finds the label named "text" at any depth below the widget, so its colours can be changed after
// the symbol row is built. The result is null when there is no such label.
QLabel* textOf(QWidget* symbolLabel) {
  return symbolLabel->findChild<QLabel*>(QStringLiteral("text"));
}

}  // namespace

// The size localizer is built from the process environment and not from the screen's language
// flag, so an English page on a Spanish system still writes sizes the system's way.
StorageAreaFormats StorageAreaFormats::system() {
  const EnvironmentLookup environment = processEnvironmentLookup();
  return {Localizer(AppLanguage::system, preferredLanguages(environment), regionCode(environment)),
          hostTimeZoneIdentifier()};
}

QString StorageAreaScreen::scope(bool english) {
  return pair(english,
              "Only this user's Trash in the home folder. External-drive Trash is not included. "
              "Permanent emptying needs its backup and approval flow; it is not enabled here.",
              "Solo la Papelera de este usuario en su carpeta personal. No incluye papeleras de "
              "unidades externas. El vaciado definitivo requiere su flujo de respaldo y "
              "aprobación; aquí no está habilitado.");
}

// Adds the blocks in the order they appear from top to bottom. Visibility is left to the refresh()
// at the end, so every widget which that method touches has to exist before it runs.
StorageAreaScreen::StorageAreaScreen(bool english, CleaningCategory category,
                                     StorageAreaModel& model, StorageAreaFormats formats,
                                     QWidget* parent)
    : QWidget(parent),
      english_(english),
      category_(category),
      model_(&model),
      formats_(std::move(formats)) {
  setObjectName(QStringLiteral("storageAreaScreen"));
  category_page::paint(*this);

  // In a window too short for every block the page scrolls, so the rows
  // keep a usable height.
  auto* page = new QWidget;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  QScrollArea* pageArea = scrollArea(page, this);
  pageArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  outer->addWidget(pageArea);

  auto* column = new QVBoxLayout(page);
  // Kept for setGuide(), addAtTop() and addBelow(), which insert into the finished column later.
  pageColumn_ = column;
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  column->addWidget(makeHeader());

  waitingNotice_ = makeSymbolLabel(
      "clock",
      pair(english_,
           "Cancellation requested. The system has not returned a read yet; you can go back or "
           "change "
           "categories. Another scan here will wait until that read returns.",
           "Cancelación solicitada. El sistema aún no devuelve una lectura; puedes volver o "
           "cambiar de "
           "categoría. No se iniciará otro análisis aquí hasta que termine esa lectura."),
      TextStyle::callout, this);
  waitingNotice_->setObjectName(QStringLiteral("waitingNotice"));
  makeOrange(*textOf(waitingNotice_));
  column->addWidget(waitingNotice_);
  interruptionNotice_ = label(pair(english_,
                                   "Scan interrupted · available results may be partial. The "
                                   "scan did not move or delete anything.",
                                   "Análisis interrumpido · los datos disponibles pueden ser "
                                   "parciales. No se movió ni se eliminó nada durante el "
                                   "análisis."),
                              TextStyle::callout, true, this);
  interruptionNotice_->setObjectName(QStringLiteral("interruptionNotice"));
  column->addWidget(interruptionNotice_);

  demoNote_ = makeSymbolLabel("testtube.2",
                              pair(english_, "Demo data · not findings from your device",
                                   "Datos de Demo · no son hallazgos de tu equipo"),
                              TextStyle::callout, this);
  demoNote_->setObjectName(QStringLiteral("demoNote"));
  if (QLabel* text = textOf(demoNote_)) {
    QPalette accent = text->palette();
    accent.setColor(QPalette::WindowText, CategoryTheme::accent().resolve(*this));
    text->setPalette(accent);
  }
  column->addWidget(demoNote_);

  QLabel* scopeText = label(scope(english_), TextStyle::callout, true, this);
  scopeText->setObjectName(QStringLiteral("scope"));
  column->addWidget(scopeText);

  progress_ = category_page::progressRow(
      pair(english_, "Reviewing sizes and metadata…", "Revisando tamaños y metadatos…"), 160, this);
  progress_->setObjectName(QStringLiteral("progress"));
  column->addWidget(progress_);

  // A lasting host for the results. refresh() throws away and rebuilds what is inside, while the
  // host keeps its place and its stretch in the column.
  resultsHost_ = new QWidget(this);
  resultsSlot_ = plainColumn(resultsHost_, 0);
  column->addWidget(resultsHost_, 1);
  emptyState_ = makeEmptyState();
  column->addWidget(emptyState_);
  // Takes the spare height while there is no report. It has the same stretch as the results host,
  // and refresh() shows exactly one of the two, so they never share the room.
  filler_ = new QWidget(this);
  filler_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  column->addWidget(filler_, 1);
  column->addWidget(makeFooter());

  // Stays in the column even when hidden, because addBelow() uses its index as the place to
  // insert.
  closeRow_ = new QWidget(this);
  auto* closeLine = new QHBoxLayout(closeRow_);
  closeLine->setContentsMargins(0, 0, 0, 0);
  closeLine->addStretch(1);
  auto* close = new QPushButton(pair(english_, "Close", "Cerrar"), closeRow_);
  close->setObjectName(QStringLiteral("close"));
  // Closes the whole top-level window, not just this page, which is why the row is hidden when a
  // page host is found.
  connect(close, &QPushButton::clicked, this, [this] { window()->close(); });
  closeLine->addWidget(close);
  column->addWidget(closeRow_);
  presentation_ = ModulePresentation::find(*this);
  closeRow_->setVisible(!presentation_);

  // Connected before the first refresh(), which gives the page its starting state from whatever
  // the model already holds, such as a finished report.
  connect(&model, &StorageAreaModel::changed, this, &StorageAreaScreen::refresh);
  refresh();
}

StorageAreaScreen::~StorageAreaScreen() {
  // Torn down without being hidden first: the read still must not outlive
  // the page that started it.
  if (model_) {
    // Disconnected before cancelling, so a change signalled from within cancel() cannot run
    // refresh() on a page that is being destroyed.
    model_->disconnect(this);
    if (model_->busy()) model_->cancel();
  }
}

// Accepts one guide for the life of the page. A null or second guide is ignored and stays with the
// caller, since ownership passes only when the widget enters the column.
void StorageAreaScreen::setGuide(QWidget* guide) {
  if (guide == nullptr || guide_ != nullptr) return;
  guide_ = guide;
  // The page's column already pads it.
  if (QLayout* own = guide->layout()) own->setContentsMargins(0, 0, 0, 0);
  guide->setAutoFillBackground(false);
  auto* divider = new QFrame(this);
  divider->setObjectName(QStringLiteral("guideDivider"));
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);
  // The guide goes to index 0 and the divider to 1, which pushes the header to 2. addAtTop() also
  // inserts at 0, so it has to be called after this method for its line to end up above the guide.
  pageColumn_->insertWidget(0, guide);
  pageColumn_->insertWidget(1, divider);
  heading_->hide();
}

// Each call inserts at index 0, so of several lines the last one added is the topmost. The left
// alignment keeps the line at its own width instead of stretching it over the column.
void StorageAreaScreen::addAtTop(QWidget* line) {
  if (line != nullptr) pageColumn_->insertWidget(0, line, 0, Qt::AlignLeft);
}

// Keeps blocks in the order of the calls. From filler, footer, close row, adding A gives footer,
// A, filler, close row; adding B then gives footer, A, B, filler, close row.
void StorageAreaScreen::addBelow(QWidget* block) {
  if (block == nullptr) return;
  pageColumn_->insertWidget(pageColumn_->indexOf(closeRow_), block);
  // The room a short page leaves goes below the last block, not between the
  // inventory's footer and the blocks that follow it.
  pageColumn_->removeWidget(filler_);
  // Removing the filler moved the close row up by one, so its index is looked up again. The
  // stretch belonged to the removed layout item and has to be given anew.
  pageColumn_->insertWidget(pageColumn_->indexOf(closeRow_), filler_, 1);
}

// Also sets heading_ and the three button members, so it has to run before setGuide() or refresh()
// can use them.
QWidget* StorageAreaScreen::makeHeader() {
  auto* header = new QWidget(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(7);
  QWidget* heading =
      makeSymbolLabel(icon(category_), title(category_, english_), TextStyle::largeTitle, header);
  heading->setObjectName(QStringLiteral("heading"));
  heading_ = heading;
  titles->addWidget(heading);
  titles->addWidget(label(pair(english_, "Prepared locations · no folder selection",
                               "Ubicaciones preparadas · sin elegir carpetas"),
                          TextStyle::body, true, header));
  row->addLayout(titles, 1);

  tryDemo_ = new QPushButton(pair(english_, "Try Demo", "Probar con Demo"), header);
  tryDemo_->setObjectName(QStringLiteral("tryDemo"));
  connect(tryDemo_, &QPushButton::clicked, this, [this] {
    if (!model_) return;
    // Without sandbox options from the model the press does nothing; it never falls back to a scan
    // of the real locations.
    if (auto sandbox = model_->sandboxOptions()) model_->scan(std::move(sandbox), true);
  });
  analyze_ = new QPushButton(pair(english_, "Analyze", "Analizar"), header);
  analyze_->setObjectName(QStringLiteral("analyze"));
  connect(analyze_, &QPushButton::clicked, this, [this] {
    if (model_) model_->scan(std::nullopt, false);
  });
  cancel_ = new QPushButton(pair(english_, "Cancel", "Cancelar"), header);
  cancel_->setObjectName(QStringLiteral("cancel"));
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (model_) model_->cancel();
  });
  for (QPushButton* button : {tryDemo_, analyze_, cancel_}) {
    // In a dialog, push buttons are auto-default and Enter could press one of these. With this
    // off, Enter in another field does not start or cancel a scan.
    button->setAutoDefault(false);
    row->addWidget(button, 0, Qt::AlignVCenter);
  }
  return header;
}

QWidget* StorageAreaScreen::makeEmptyState() {
  auto* panel = new RoundedPanel(12, this);
  panel->setObjectName(QStringLiteral("emptyState"));
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(22, 22, 22, 22);
  column->addWidget(label(pair(english_,
                               "Press Analyze to see where storage is concentrated. Opening this "
                               "category does not start a scan.",
                               "Pulsa Analizar para ver dónde se concentra el espacio. Abrir esta "
                               "categoría no inicia una lectura."),
                          TextStyle::body, false, panel));
  return panel;
}

QWidget* StorageAreaScreen::makeFooter() {
  auto* footer = new QWidget(this);
  QVBoxLayout* column = plainColumn(footer, 16);
  column->addWidget(makeSymbolLabel(
      "lock.shield",
      pair(english_, "Inventory only · nothing is deleted", "Solo inventario · no se elimina nada"),
      TextStyle::callout, footer));
  column->addWidget(label(pair(english_,
                               "Observed logical size, not recoverable space. Bounded metadata "
                               "reading, without contents; no link following or crossing "
                               "devices. Age does not prove disuse. No AI, network or background "
                               "tasks.",
                               "Tamaño lógico observado, no espacio recuperable. Lectura acotada "
                               "y sin contenidos; no sigue enlaces ni cruza unidades. La "
                               "antigüedad no demuestra desuso. No hay IA, red ni tareas de "
                               "fondo."),
                          TextStyle::caption, true, footer));
  return footer;
}

// Derives the whole page from the model's present state, not from what changed, so it can be run
// at any time and repeated without harm.
void StorageAreaScreen::refresh() {
  if (!model_) return;
  const bool busy = model_->busy();
  const bool waiting = model_->waitingForSystem();
  tryDemo_->setVisible(model_->supportsDemo());
  tryDemo_->setEnabled(!busy && !waiting);
  // Analyze and Cancel replace each other by the busy flag alone, while waiting only disables.
  // After a cancel with the system's read still pending (busy false, waiting true), Analyze is
  // visible but greyed and the waiting notice explains why.
  analyze_->setVisible(!busy);
  analyze_->setEnabled(!waiting);
  cancel_->setVisible(busy);
  waitingNotice_->setVisible(waiting);
  // Held back while the system's read is pending, so the waiting and interruption notices are
  // never shown together.
  interruptionNotice_->setVisible(!waiting && model_->interruption().has_value());
  demoNote_->setVisible(model_->isDemo());
  progress_->setVisible(busy);

  const auto& report = model_->report();
  // Compared by value. A change of selection or of the busy flag leaves the report equal, and the
  // cards, the scroll position and the open detail survive.
  if (report != shownReport_) {
    shownReport_ = report;
    if (results_ != nullptr) {
      // The results may hold the card whose press led here.
      results_->hide();
      // Detaching takes the old block out of the slot at once, while its deletion waits for the
      // event loop, when a card's click handler further up the stack has returned.
      results_->setParent(nullptr);
      results_->deleteLater();
      results_ = nullptr;
      // The cards and the detail area are children of the old results, so these pointers must not
      // outlive them.
      cards_.clear();
      detailArea_ = nullptr;
      // Forgotten so that showSelection() fills the new detail panel even when the same row is
      // still selected; otherwise it would find nothing changed and leave the panel hidden.
      shownSelection_.reset();
    }
    if (report) rebuildResults(*report);
  }
  // Runs after any rebuild, so freshly made cards get their highlight too.
  showSelection();
  emptyState_->setVisible(!report && !busy && !waiting);
  // Without results the blocks stay at the top and the footer at the bottom.
  resultsHost_->setVisible(report.has_value());
  filler_->setVisible(!report);
}

// Expects the previous results to be gone already. results_ is set first because the make methods
// below use it as parent, and makeRows() refills cards_.
void StorageAreaScreen::rebuildResults(const StorageAreaReport& report) {
  results_ = new QWidget;
  results_->setObjectName(QStringLiteral("results"));
  QVBoxLayout* column = plainColumn(results_, 16);

  QLabel* time = label(qt(texts::readingTimeText(report.observedAt, english_, formats_.timeZone)),
                       TextStyle::caption, true, results_);
  time->setObjectName(QStringLiteral("readingTime"));
  column->addWidget(time);
  column->addWidget(makeSummary(report));

  auto* lists = new QHBoxLayout;
  lists->setSpacing(18);
  lists->addWidget(makeRows(report), 1);
  // Starts with an empty placeholder and hidden; showSelection() puts the real content in once a
  // row is selected.
  detailArea_ = scrollArea(new QWidget, results_);
  detailArea_->setObjectName(QStringLiteral("detail"));
  detailArea_->setFixedWidth(detailWidth);
  detailArea_->hide();
  lists->addWidget(detailArea_);
  column->addLayout(lists, 1);
  column->addWidget(makeCoverage(report));
  resultsSlot_->addWidget(results_);
  // Shown now, not on the layout's next turn.
  results_->show();
}

// The size on the left takes the spare width. The two texts on the right do not wrap, so their
// column is as wide as the longer one.
QWidget* StorageAreaScreen::makeSummary(const StorageAreaReport& report) {
  auto* panel = new RoundedPanel(12, results_);
  panel->setObjectName(QStringLiteral("summary"));
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(17, 17, 17, 17);

  auto* size = new QVBoxLayout;
  size->setSpacing(6);
  size->addWidget(
      label(pair(english_, "Observed size", "Tamaño observado"), TextStyle::caption, true, panel));
  QLabel* value = label(qt(texts::observedSizeText(report, english_, formats_.sizes)),
                        TextStyle::title2, false, panel);
  value->setObjectName(QStringLiteral("observedSize"));
  size->addWidget(value);
  row->addLayout(size, 1);

  auto* status = new QVBoxLayout;
  status->setSpacing(6);
  QLabel* statusText =
      label(qt(texts::statusText(report, english_)), TextStyle::callout, false, panel);
  statusText->setObjectName(QStringLiteral("status"));
  statusText->setWordWrap(false);
  statusText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  status->addWidget(statusText);
  QLabel* items =
      label(qt(texts::observedItemsText(report, english_)), TextStyle::caption, true, panel);
  items->setObjectName(QStringLiteral("observedItems"));
  items->setWordWrap(false);
  items->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  status->addWidget(items);
  row->addLayout(status);
  return panel;
}

// Makes one card per row in the report's own order, without sorting. The list is created without a
// parent because the scroll area adopts it.
QWidget* StorageAreaScreen::makeRows(const StorageAreaReport& report) {
  auto* list = new QWidget;
  QVBoxLayout* column = plainColumn(list, 8);
  for (const auto& row : report.rows) {
    auto* card = new StorageAreaRowCard(row, category_, english_, formats_.sizes, list);
    // The id is copied because the handler outlives this loop and the report reference. The press
    // only tells the model; the highlight is set in showSelection().
    connect(card, &StorageAreaRowCard::clicked, this, [this, id = row.id] {
      if (model_) model_->setSelectedID(id);
    });
    cards_.push_back(card);
    column->addWidget(card);
  }
  if (report.rows.empty()) {
    QLabel* none = label(pair(english_,
                              "No items were observed. Check which locations were accessible "
                              "below.",
                              "No hay elementos observados. Revisa abajo qué ubicaciones fueron "
                              "accesibles."),
                         TextStyle::body, false, list);
    none->setObjectName(QStringLiteral("noRows"));
    none->setContentsMargins(16, 16, 16, 16);
    column->addWidget(none);
  }
  // Keeps a short list at the top instead of spreading the cards over the height.
  column->addStretch(1);
  QScrollArea* area = scrollArea(list, results_);
  area->setObjectName(QStringLiteral("rowList"));
  area->setMinimumHeight(rowListMinimumHeight);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  return area;
}

// The open or closed state lives in coverageExpanded_ on the page, not in the toggle, because the
// toggle is destroyed with each rebuild of the results.
QWidget* StorageAreaScreen::makeCoverage(const StorageAreaReport& report) {
  auto* group = new QWidget(results_);
  QVBoxLayout* column = plainColumn(group, 8);
  auto* toggle = new QToolButton(group);
  toggle->setObjectName(QStringLiteral("coverageToggle"));
  toggle->setText(pair(english_, "Coverage and locations", "Cobertura y ubicaciones"));
  toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toggle->setAutoRaise(true);
  toggle->setCheckable(true);
  QWidget* content = details::coverage(report, english_);
  content->setParent(group);
  column->addWidget(toggle);
  column->addWidget(content);
  const auto show = [this, toggle, content](bool expanded) {
    coverageExpanded_ = expanded;
    toggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    content->setVisible(expanded);
  };
  // Collapsed at first; a later read keeps what the user chose.
  toggle->setChecked(coverageExpanded_);
  // Called by hand because setChecked() emits nothing when the state stays false, and the arrow
  // and the content would be left unset. Connecting afterwards avoids a second run when the state
  // is true.
  show(coverageExpanded_);
  connect(toggle, &QToolButton::toggled, this, show);
  return group;
}

// Does nothing without results. Cards are matched by id, while the detail is compared by the whole
// row, so a row with the same id but new values still redraws the panel.
void StorageAreaScreen::showSelection() {
  if (!model_ || results_ == nullptr) return;
  const auto& id = model_->selectedID();
  // Each card is told its state, so the one selected before loses its highlight in the same pass.
  // Without a selected id all of them are cleared.
  for (StorageAreaRowCard* card : cards_) card->setSelected(id && card->rowID() == *id);
  auto selected = model_->selected();
  // Also covers the case of no selection before or after, where the panel is hidden already.
  if (selected == shownSelection_) return;
  shownSelection_ = selected;
  if (!selected) {
    detailArea_->hide();
    return;
  }
  // QScrollArea deletes the widget it held before, so the previous detail needs no cleanup. It
  // also turns on the new widget's background fill, which the next line switches off.
  detailArea_->setWidget(details::detail(*selected, english_));
  detailArea_->widget()->setAutoFillBackground(false);
  detailArea_->show();
}

void StorageAreaScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous events come from the window system, such as a restored window, and leave the host
  // as it was.
  if (event->spontaneous()) return;
  // Looked up again because the page may have been placed in a host, or moved to another, after it
  // was built.
  presentation_ = ModulePresentation::find(*this);
  closeRow_->setVisible(!presentation_);
  // This page never holds navigation.
  if (presentation_ && presentation_->busy) presentation_->busy(false);
}

void StorageAreaScreen::hideEvent(QHideEvent* event) {
  // Hiding a parent, as a page stack does when it switches pages, also arrives here as a
  // non-spontaneous event and counts as leaving.
  QWidget::hideEvent(event);
  // A minimised window is not a page left.
  if (!event->spontaneous()) leave();
}

// Cancels only a running read; a finished report stays in the model. The host's busy callback may
// be unset, so it is tested before the call.
void StorageAreaScreen::leave() {
  if (model_ && model_->busy()) model_->cancel();
  if (presentation_ && presentation_->busy) presentation_->busy(false);
}

}  // namespace quarvel
