/*
 * Builds the history page once and then keeps it in step with HistoryModel. The model's changed
 * signal runs refresh, which updates the controls, rebuilds the cards if the entries differ, and
 * then calls updateSelection and reportBusy. Ticks live in selected_, and updateSelection derives
 * from that set the checkbox states, the reset controls and the comparison panel. Turning history
 * off and clearing it both pass through confirm, and the model is called only when its box
 * finishes with the proceed button. Showing and hiding the page starts and ends the busy report to
 * the host.
 */
#include "UI/History/HistoryView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "QuarvelHistory/ReadingComparison.h"
#include "UI/History/HistoryModel.h"
#include "UI/History/HistoryTexts.h"
#include "UI/History/ReadingComparisonView.h"
#include "UI/Keyboard/AppKeyboardShortcut.h"
#include "UI/Keyboard/ScopedKeyboardShortcut.h"
#include "UI/Pages/RoundedPanel.h"
#include "UI/Shell/TextStyle.h"

namespace quarvel {
namespace {

QString sectionTitle(DiagnosticSection section, const Localizer& localizer) {
  return QString::fromStdString(title(section, localizer));
}

}  // namespace

HistoryView::HistoryView(HistoryModel& history, const Localizer& localizer, QWidget* parent)
    : HostAwarePage(localizer, "history.title", "history.close", QSize(680, 600), parent),
      history_(history) {
  setObjectName(QStringLiteral("history"));
  titleLabel()->setAccessibleName(titleLabel()->text());
  addContent(makeLabel(text("history.policy"), TextStyle::body, this));

  switch_ = new QCheckBox(text("history.enable"), this);
  switch_->setObjectName(QStringLiteral("enable"));
  // The clicked signal comes from the user only, so the setChecked calls in refresh and
  // switchClicked do not lead back here.
  connect(switch_, &QCheckBox::clicked, this, &HistoryView::switchClicked);
  addContent(switch_);

  auto* manual = makeLabel(text("history.manual"), TextStyle::callout, this);
  makeSecondary(*manual);
  addContent(manual);
  message_ = makeLabel(QString(), TextStyle::body, this);
  message_->setObjectName(QStringLiteral("message"));
  addContent(message_);
  count_ = makeLabel(QString(), TextStyle::caption, this);
  count_->setObjectName(QStringLiteral("count"));
  makeSecondary(*count_);
  addContent(count_);

  progress_ = new QWidget(this);
  auto* progressRow = new QHBoxLayout(progress_);
  progressRow->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QProgressBar(progress_);
  // A range of 0 to 0 makes the bar show endless activity instead of a percentage.
  bar->setRange(0, 0);
  bar->setMaximumWidth(120);
  bar->setTextVisible(false);
  bar->setAccessibleName(text("history.working"));
  progressRow->addWidget(bar);
  progressRow->addWidget(makeLabel(text("history.working"), TextStyle::callout, progress_), 1);
  addContent(progress_);

  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  // A scroll bar that is always there keeps the content width the same while cards come and go.
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  listContent_ = new QWidget(scroll_);
  auto* list = new QVBoxLayout(listContent_);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(16);

  comparisonBlock_ = new QWidget(listContent_);
  comparisonColumn_ = new QVBoxLayout(comparisonBlock_);
  comparisonColumn_->setContentsMargins(0, 0, 0, 0);
  comparisonColumn_->setSpacing(16);
  choose_ = makeLabel(text("comparison.choose"), TextStyle::callout, comparisonBlock_);
  comparisonColumn_->addWidget(choose_);
  reset_ = new QPushButton(text("comparison.reset"), comparisonBlock_);
  reset_->setObjectName(QStringLiteral("reset"));
  connect(reset_, &QPushButton::clicked, this, [this] {
    selected_.clear();
    updateSelection();
  });
  resetShortcut_ = new ScopedKeyboardShortcut(keySequence(AppKeyboardShortcut::clearComparison),
                                              *reset_, *this, false);
  comparisonColumn_->addWidget(reset_, 0, Qt::AlignLeft);
  incompatible_ = makeLabel(text("comparison.incompatible"), TextStyle::callout, comparisonBlock_);
  incompatible_->setObjectName(QStringLiteral("incompatible"));
  comparisonColumn_->addWidget(incompatible_);
  list->addWidget(comparisonBlock_);

  state_ = makeLabel(QString(), TextStyle::body, listContent_);
  state_->setObjectName(QStringLiteral("state"));
  list->addWidget(state_);
  // The cards get a widget of their own, so rebuildCards can replace them without touching the
  // comparison block or the state line.
  auto* cards = new QWidget(listContent_);
  cardsColumn_ = new QVBoxLayout(cards);
  cardsColumn_->setContentsMargins(0, 0, 0, 0);
  cardsColumn_->setSpacing(16);
  list->addWidget(cards);
  list->addStretch(1);
  scroll_->setWidget(listContent_);
  addContent(scroll_, 1);

  clear_ = new QPushButton(text("history.clear"), this);
  clear_->setObjectName(QStringLiteral("clear"));
  connect(clear_, &QPushButton::clicked, this, [this] { confirm(false); });
  addLeadingButton(clear_);

  connect(&history_, &HistoryModel::changed, this, &HistoryView::refresh);
  // This must come last: refresh uses nearly every widget made above. The page is not visible yet,
  // so nothing is reported to a host here.
  refresh();
}

// The busy report has to be withdrawn here, because once this destructor has run a hide event no
// longer reaches this class's hideEvent.
HistoryView::~HistoryView() {
  stopReporting();
}

QList<QCheckBox*> HistoryView::cardToggles() const {
  QList<QCheckBox*> toggles;
  for (const Card& card : cards_) toggles << card.toggle;
  return toggles;
}

// Can run at any time and as often as needed, since it sets everything from the model's current
// state. Cards are rebuilt before updateSelection, which needs cards_, shownEntries_ and selected_
// to agree with each other.
void HistoryView::refresh() {
  const bool busy = history_.busy();
  const bool enabled = history_.enabled();
  switch_->setChecked(enabled);
  switch_->setEnabled(!busy);
  const auto& key = history_.messageKey();
  message_->setVisible(key.has_value());
  if (key) message_->setText(text(key->c_str()));
  count_->setVisible(enabled);
  count_->setText(historyText(localizer(), "history.count",
                              {static_cast<std::int64_t>(history_.entries().size())}));
  progress_->setVisible(busy);
  clear_->setEnabled(!busy);

  // Comparing with the copy on screen keeps the cards, and the keyboard focus in them, when only
  // the busy state or the message changed.
  if (history_.entries() != shownEntries_) rebuildCards();
  comparisonBlock_->setVisible(enabled && !history_.entries().empty());
  // One line serves two cases: history off, or history on with nothing saved.
  state_->setVisible(!enabled || history_.entries().empty());
  state_->setText(text(enabled ? "history.empty" : "history.off"));
  updateSelection();
  reportBusy();
}

void HistoryView::rebuildCards() {
  shownEntries_ = history_.entries();
  // The toggle's parent is the card panel; deleting it also deletes the toggle and the labels and
  // takes the card out of the layout.
  for (const Card& card : cards_) delete card.toggle->parentWidget();
  cards_.clear();
  // Ticks of readings no longer listed are dropped.
  std::erase_if(selected_, [this](const Uuid& id) {
    return std::ranges::none_of(shownEntries_, [&](const HistoryEntry& e) { return e.id == id; });
  });

  QWidget* parent = cardsColumn_->parentWidget();
  for (const HistoryEntry& entry : shownEntries_) {
    auto* card = new RoundedPanel(parent);
    card->setObjectName(QString::fromStdString(entry.id.toString()));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    const QString when = captureTime(entry, localizer());
    auto* toggle =
        new QCheckBox(historyText(localizer(), "comparison.select",
                                  {sectionTitle(entry.section, localizer()).toStdString(),
                                   (when + QStringLiteral(" UTC")).toStdString()}),
                      card);
    toggle->setToolTip(text("comparison.choose"));
    toggle->setAccessibleDescription(text("comparison.choose"));
    // The id is captured by value, because entry refers into shownEntries_, which the next rebuild
    // replaces.
    connect(toggle, &QCheckBox::toggled, this,
            [this, id = entry.id](bool ticked) { setTicked(id, ticked); });
    column->addWidget(toggle);
    auto* heading = makeLabel(sectionTitle(entry.section, localizer()), TextStyle::headline, card);
    heading->setAccessibleName(heading->text());
    column->addWidget(heading);
    column->addWidget(makeLabel(historyText(localizer(), "export.completed", {when.toStdString()}),
                                TextStyle::callout, card));
    addEntryLines(*column, entry, localizer(), card);
    cardsColumn_->addWidget(card);
    // A widget created under a parent that is already visible starts hidden, so the card is shown
    // explicitly.
    card->show();
    cards_.append({entry.id, toggle});
  }
}

// Records one tick and updates the page from it. Only the step to exactly two ticks scrolls; going
// from two back to one just removes the comparison.
void HistoryView::setTicked(const Uuid& id, bool ticked) {
  const std::size_t before = selected_.size();
  if (ticked) {
    selected_.insert(id);
  } else {
    selected_.erase(id);
  }
  // An unchanged size means the id was already in the wanted state, so there is nothing to update.
  if (selected_.size() == before) return;
  updateSelection();
  if (selected_.size() != 2) return;
  // Bring the comparison into view once its layout is known.
  QTimer::singleShot(0, this, [this] {
    // Activating the layout applies pending geometry first, so mapTo returns the final position.
    // choose_ is the top line of the comparison block, and its y within the content is the scroll
    // value that brings it to the top edge.
    listContent_->layout()->activate();
    scroll_->verticalScrollBar()->setValue(choose_->mapTo(listContent_, QPoint(0, 0)).y());
  });
}

// Derives everything that depends on the ticks from selected_. It changes neither the set nor the
// model, so callers alter selected_ first and then call this.
void HistoryView::updateSelection() {
  const bool busy = history_.busy();
  for (const Card& card : cards_) {
    const bool ticked = selected_.contains(card.id);
    {
      // Blocks toggled, so that setting a box from code does not call setTicked in the middle of
      // this loop.
      const QSignalBlocker quiet(card.toggle);
      card.toggle->setChecked(ticked);
    }
    // With two readings ticked the others are disabled, which caps the selection at two; the
    // ticked ones stay enabled so that either can be taken back. While the model is busy no box
    // can be changed.
    card.toggle->setEnabled(!busy && (ticked || selected_.size() < 2));
  }
  reset_->setVisible(!selected_.empty());
  reset_->setEnabled(!busy);
  // The shortcut is also off while a confirmation is open. confirm and its finished handler both
  // call refresh, which brings this up to date.
  resetShortcut_->setEnabled(!selected_.empty() && !confirming());

  // The ticked readings in list order; a comparison only of exactly two.
  std::vector<const HistoryEntry*> ticked;
  for (const HistoryEntry& entry : shownEntries_) {
    if (selected_.contains(entry.id)) ticked.push_back(&entry);
  }
  std::optional<ReadingComparison> pair;
  // An empty result means the two readings cannot be compared; the incompatible line is then shown
  // in place of a panel.
  if (ticked.size() == 2) pair = ReadingComparison::make(*ticked[0], *ticked[1]);
  incompatible_->setVisible(ticked.size() == 2 && !pair);

  // The same pair keeps its panel, and with it the user's scope choice.
  if (comparison_ != nullptr &&
      (!pair || comparison_->identity() != ReadingComparisonView::identity(*pair))) {
    // Deleting the panel also removes it from comparisonColumn_. The pointer must be cleared,
    // because the next block creates a panel only when it is null.
    delete comparison_;
    comparison_ = nullptr;
  }
  if (pair && comparison_ == nullptr) {
    comparison_ = new ReadingComparisonView(std::move(*pair), localizer(), comparisonBlock_);
    // Inserting at the index of incompatible_ puts the panel below the reset button, not at the
    // end of the column.
    comparisonColumn_->insertWidget(comparisonColumn_->indexOf(incompatible_), comparison_);
    comparison_->show();
  }
}

// The checkbox has already flipped itself when clicked arrives. With history on, a click gives
// checked == false: the box is set back to on, the confirmation opens, and the switch goes off
// only if the user proceeds and the model then reports itself disabled.
void HistoryView::switchClicked(bool checked) {
  // The switch mirrors the model; only the model's answer moves it.
  switch_->setChecked(history_.enabled());
  if (checked) {
    history_.changeEnabled(true);
  } else {
    confirm(true);
  }
}

// Opens the one confirmation box for either action and returns at once; the answer arrives in the
// finished handler. With disable set it is about turning history off, otherwise about clearing it.
void HistoryView::confirm(bool disable) {
  // The QPointer becomes null when the closed box is deleted, so a second box cannot open while
  // the first still exists.
  if (confirmation_) return;
  auto* box = new QMessageBox(QMessageBox::Warning, titleLabel()->text(),
                              text(disable ? "history.disableConfirm" : "history.clearConfirm"),
                              QMessageBox::NoButton, this);
  box->setTextFormat(Qt::PlainText);
  QPushButton* proceed = box->addButton(text(disable ? "history.disableDelete" : "history.clear"),
                                        QMessageBox::DestructiveRole);
  proceed->setObjectName(QStringLiteral("proceed"));
  // Cancel is the default button, so pressing Enter deletes nothing.
  box->setDefaultButton(box->addButton(text("cancel"), QMessageBox::RejectRole));
  box->setWindowModality(Qt::WindowModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  (disable ? confirmDisable_ : confirmClear_) = true;
  confirmation_ = box;
  connect(box, &QMessageBox::finished, this, [this, box, proceed, disable] {
    (disable ? confirmDisable_ : confirmClear_) = false;
    // Cancel and Esc leave a different clicked button, so neither model call is made. The flag was
    // cleared just before, so the refresh below no longer counts this confirmation as busy.
    const bool confirmed = box->clickedButton() == proceed;
    if (confirmed && disable) history_.changeEnabled(false);
    if (confirmed && !disable) history_.removeAll();
    refresh();
  });
  // The flag is already set, so this refresh turns the reset shortcut off and reports the page
  // busy before the box appears.
  refresh();
  box->open();
}

// Tells the host whether the page is busy, but only while the page is visible and only when the
// value differs from the last one sent. The host is looked up on first need and kept until
// stopReporting.
void HistoryView::reportBusy() {
  if (!isVisible()) return;
  if (!presentation_) presentation_ = ModulePresentation::find(*this);
  if (!presentation_ || !presentation_->busy) return;
  const bool busy = history_.busy() || confirming();
  // An empty reported_ equals neither true nor false, so the first report after a show is sent
  // even when it is false.
  if (reported_ == busy) return;
  reported_ = busy;
  presentation_->busy(busy);
}

// Sends a final false only if the host last heard true, so it is not left waiting on a page that
// has gone. Forgetting the host makes the next show look it up again, as the page may have moved.
// A second call does nothing.
void HistoryView::stopReporting() {
  if (presentation_ && presentation_->busy && reported_ == true) presentation_->busy(false);
  reported_.reset();
  presentation_.reset();
}

void HistoryView::showEvent(QShowEvent* event) {
  HostAwarePage::showEvent(event);
  reportBusy();
  // Spontaneous show events come from the window system, for example when a minimized window is
  // restored; only a show made by the application reloads the history.
  if (!event->spontaneous()) history_.reload();
}

void HistoryView::hideEvent(QHideEvent* event) {
  // Withdraws the report before the base class handles the hide; showEvent reports again when the
  // page returns.
  stopReporting();
  HostAwarePage::hideEvent(event);
}

}  // namespace quarvel
