#include "UI/Shell/OutcomeHeadline.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

#include "UI/Shell/SymbolIcons.h"

namespace quarvel {

namespace {

constexpr std::string_view warningSymbol = "exclamationmark.triangle";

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
  if (moved >= total) return OutcomeExtent::all;
  return moved > 0 ? OutcomeExtent::some : OutcomeExtent::none;
}

QWidget* makeOutcomeHeadline(std::string_view symbol, QLabel* text, std::int64_t moved,
                             std::int64_t total, QWidget* parent) {
  const OutcomeExtent extent = outcomeExtent(moved, total);
  const std::string_view shown = extent == OutcomeExtent::all ? symbol : warningSymbol;
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("outcomeHeadline"));
  row->setProperty("outcome", QString::fromLatin1(name(extent)));
  row->setProperty("symbol", QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size())));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  auto* icon = new QLabel(row);
  icon->setObjectName(QStringLiteral("symbol"));
  const int side = std::max(16, text->fontMetrics().height());
  icon->setPixmap(SymbolIcons::icon(shown).pixmap(side, side));
  if (extent != OutcomeExtent::all) {
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 149, 0));
    text->setPalette(palette);
  }
  layout->addWidget(icon, 0, Qt::AlignVCenter);
  layout->addWidget(text, 1, Qt::AlignVCenter);
  return row;
}

QWidget* makeOutcomeHeadline(std::string_view symbol, const QString& text, TextStyle style,
                             std::int64_t moved, std::int64_t total, QWidget* parent) {
  QLabel* label = makeLabel(text, style, nullptr);
  label->setObjectName(QStringLiteral("text"));
  return makeOutcomeHeadline(symbol, label, moved, total, parent);
}

}  // namespace quarvel
