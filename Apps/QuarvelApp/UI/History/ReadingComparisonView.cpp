/*
 * Lays out two saved readings, their time distance and caveat, and a change line for each metric.
 * The constructor creates the change lines empty, and updateChanges then fills or hides them, both
 * at the end of construction and whenever the scope box is toggled. The panel shows one fixed
 * pair; HistoryView compares identity texts to decide whether to keep it or replace it.
 */
#include "UI/History/ReadingComparisonView.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include "UI/History/HistoryTexts.h"
#include "UI/Shell/TextStyle.h"

namespace quarvel {
namespace {

// Builds the block for one reading; the same lines as on its history card come from addEntryLines.
// The object name is the reading's id, and the returned widget belongs to parent.
QWidget* readingCard(const HistoryEntry& entry, const char* headingKey, const Localizer& localizer,
                     QWidget* parent) {
  auto* card = new QWidget(parent);
  card->setObjectName(QString::fromStdString(entry.id.toString()));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* heading = makeLabel(historyText(localizer, headingKey), TextStyle::headline, card);
  column->addWidget(heading);
  column->addWidget(
      makeLabel(captureTime(entry, localizer) + QStringLiteral(" UTC"), TextStyle::callout, card));
  addEntryLines(*column, entry, localizer, card);
  return card;
}

}  // namespace

ReadingComparisonView::ReadingComparisonView(ReadingComparison comparison,
                                             const Localizer& localizer, QWidget* parent)
    : RoundedPanel(parent), comparison_(std::move(comparison)), localizer_(localizer) {
  // Read from the member, because the constructor parameter has been moved from.
  const HistoryEntry& earlier = comparison_.earlier();
  const HistoryEntry& later = comparison_.later();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(10);

  auto* title = makeLabel(historyText(localizer_, "comparison.title"), TextStyle::headline, this);
  title->setAccessibleName(title->text());
  column->addWidget(title);
  // Later minus earlier: readings at 100.0 and 190.5 seconds give 90.5.
  const double seconds =
      later.capturedAt.secondsSinceReferenceDate - earlier.capturedAt.secondsSinceReferenceDate;
  window_ = makeLabel(historyText(localizer_, "comparison.window", {localizer_.number(seconds, 1)}),
                      TextStyle::body, this);
  column->addWidget(window_);
  caveat_ =
      makeLabel(historyText(localizer_, comparison_.limitationKey()), TextStyle::callout, this);
  column->addWidget(caveat_);

  // If the scope cannot be confirmed, scope_ stays null and updateChanges treats the pair as
  // unconfirmed.
  if (comparison_.canConfirmScope()) {
    scope_ = new QCheckBox(historyText(localizer_, earlier.section == DiagnosticSection::storage
                                                       ? "comparison.sameVolume"
                                                       : "comparison.sameMachine"),
                           this);
    connect(scope_, &QCheckBox::toggled, this, &ReadingComparisonView::updateChanges);
    column->addWidget(scope_);
  }

  column->addWidget(readingCard(earlier, "comparison.before", localizer_, this));
  column->addWidget(readingCard(later, "comparison.after", localizer_, this));

  // Each allowed metric gets a line up front, so toggling the scope only shows or hides labels and
  // never reorders the panel.
  for (const std::string& key : HistoryEntry::allowedKeys(earlier.section)) {
    auto* line = makeLabel(QString(), TextStyle::callout, this);
    QFont bold = line->font();
    bold.setBold(true);
    line->setFont(bold);
    line->setObjectName(QString::fromStdString("change:" + key));
    changes_.emplace_back(key, line);
    column->addWidget(line);
  }

  auto* note =
      makeLabel(historyText(localizer_, "comparison.interpretation"), TextStyle::caption, this);
  makeSecondary(*note);
  column->addWidget(note);
  updateChanges();
}

// Built from the ids alone; the state of the scope box plays no part, so ticking it does not make
// HistoryView replace the panel.
QString ReadingComparisonView::identity(const ReadingComparison& comparison) {
  return QString::fromStdString(comparison.earlier().id.toString() +
                                comparison.later().id.toString());
}

QString ReadingComparisonView::identity() const {
  return identity(comparison_);
}

// Asks the comparison for each metric's change under the current confirmation. A metric without a
// result has its line hidden; its old text may remain, which is why changeLines skips hidden
// lines.
void ReadingComparisonView::updateChanges() {
  const bool confirmed = scope_ != nullptr && scope_->isChecked();
  for (const auto& [key, line] : changes_) {
    const auto change = comparison_.delta(key, confirmed);
    line->setVisible(change.has_value());
    if (!change) continue;
    // Only a gain gets a plus sign: 2048 becomes "+" followed by the formatted size, while zero
    // and negative values are passed to bytes without a prefix.
    std::string amount = *change > 0 ? "+" : "";
    amount += localizer_.bytes(*change);
    line->setText(historyText(localizer_, "comparison.delta",
                              {metricLabel(key, localizer_).toStdString(), amount}));
  }
}

QStringList ReadingComparisonView::changeLines() const {
  QStringList lines;
  for (const auto& [key, line] : changes_) {
    // isHidden checks the line's own flag, so the result is right even when the panel itself is
    // not on screen.
    if (!line->isHidden()) lines << line->text();
  }
  return lines;
}

}  // namespace quarvel
