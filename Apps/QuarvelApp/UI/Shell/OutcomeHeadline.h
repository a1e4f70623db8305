#pragma once

#include <QString>

#include <cstdint>
#include <string_view>

#include "UI/Shell/TextStyle.h"

class QLabel;
class QWidget;

namespace quarvel {

// How much of a move reached its destination.
enum class OutcomeExtent { all, some, none };

OutcomeExtent outcomeExtent(std::int64_t moved, std::int64_t total);

// The first line of a move's result, so that a failure never reads as a
// success: `symbol` in the text's own colour when every item moved; a
// warning triangle with the text in orange when some or none did. The row
// carries the properties "outcome" ("all", "some", "none") and "symbol".
QWidget* makeOutcomeHeadline(std::string_view symbol, QLabel* text, std::int64_t moved,
                             std::int64_t total, QWidget* parent = nullptr);
QWidget* makeOutcomeHeadline(std::string_view symbol, const QString& text, TextStyle style,
                             std::int64_t moved, std::int64_t total, QWidget* parent = nullptr);

// Redraws a headline for a new outcome. An empty `symbol` shows no symbol
// when every item moved, for a line that has none of its own.
void showOutcome(QWidget& headline, std::string_view symbol, std::int64_t moved,
                 std::int64_t total);

}  // namespace quarvel
