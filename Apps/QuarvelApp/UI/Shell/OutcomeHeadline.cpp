/*
 * Builds and updates a result line that turns into an orange warning unless everything moved. Both
 * factories end in showOutcome, which later callers use again on the same row. The state lives on
 * the row itself: its child labels and the "plainPalette" property, which must be set before the
 * first showOutcome.
 */
#include "UI/Shell/OutcomeHeadline.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QVariant>

#include <algorithm>

#include "UI/Shell/SymbolIcons.h"

namespace quarvel {

namespace {

constexpr std::string_view warningSymbol = "exclamationmark.triangle";
// The same orange as in makeWarningLine, so the two kinds of warning match.
const QColor orange(255, 149, 0);

const char* name(OutcomeExtent extent) {
  switch (extent) {
    case OutcomeExtent::all: return "all";
    case OutcomeExtent::some: return "some";
    case OutcomeExtent::none: return "none";
  }
  return "";
}

}  // namespace

OutcomeExtent outcomeExtent(std::int64_t moved, std::int64_t total) {
  // Tested first, so an empty move counts as complete: 0 of 0 gives all, 3 of 3 all, 1 of 3 some,
  // 0 of 3 none.
  if (moved >= total) return OutcomeExtent::all;
  return moved > 0 ? OutcomeExtent::some : OutcomeExtent::none;
}

QWidget* makeOutcomeHeadline(std::string_view symbol, QLabel* text, std::int64_t moved,
                             std::int64_t total, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("outcomeHeadline"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  auto* icon = new QLabel(row);
  icon->setObjectName(QStringLiteral("symbol"));
  layout->addWidget(icon, 0, Qt::AlignVCenter);
  // The layout makes the text a direct child of the row, which is where showOutcome looks for it.
  layout->addWidget(text, 1, Qt::AlignVCenter);
  // The text's own colour, put back when a later outcome moved everything.
  row->setProperty("plainPalette", text->palette());
  showOutcome(*row, symbol, moved, total);
  return row;
}

QWidget* makeOutcomeHeadline(std::string_view symbol, const QString& text, TextStyle style,
                             std::int64_t moved, std::int64_t total, QWidget* parent) {
  QLabel* label = makeLabel(text, style, nullptr);
  label->setObjectName(QStringLiteral("text"));
  return makeOutcomeHeadline(symbol, label, moved, total, parent);
}

void showOutcome(QWidget& headline, std::string_view symbol, std::int64_t moved,
                 std::int64_t total) {
  auto* icon = headline.findChild<QLabel*>(QStringLiteral("symbol"), Qt::FindDirectChildrenOnly);
  QLabel* text = nullptr;
  for (auto* label : headline.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
    // The text is recognised only as the label that is not the icon, because callers may pass one
    // with any object name. A third direct label in the row would break this.
    if (label != icon) text = label;
  }
  if (icon == nullptr || text == nullptr) return;
  const OutcomeExtent extent = outcomeExtent(moved, total);
  // An empty symbol still gives way to the triangle when something was left behind, so only a
  // complete move can be shown without an icon.
  const std::string_view shown = extent == OutcomeExtent::all ? symbol : warningSymbol;
  headline.setProperty("outcome", QString::fromLatin1(name(extent)));
  headline.setProperty("symbol",
                       QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size())));
  // A hidden icon takes no room in the layout, so the text then starts at the row's left edge.
  icon->setVisible(!shown.empty());
  if (!shown.empty()) {
    const int side = std::max(16, text->fontMetrics().height());
    icon->setPixmap(SymbolIcons::icon(shown).pixmap(side, side));
  }
  // Starts from the saved palette, not the current one, which may still be orange from an earlier
  // outcome.
  QPalette palette = headline.property("plainPalette").value<QPalette>();
  if (extent != OutcomeExtent::all) palette.setColor(QPalette::WindowText, orange);
  text->setPalette(palette);
}

}  // namespace quarvel
