#pragma once

#include <QString>

#include <vector>

#include "QuarvelCodex/CodexInventoryError.h"
#include "QuarvelCodex/CodexInventoryItem.h"
#include "QuarvelCodex/CodexInventoryReport.h"
#include "QuarvelLocalization/Localizer.h"

// The texts of the Codex inventory page, each a function of a report or its
// items and the page's language: English unless the localizer's language is
// Spanish. Sizes use the localizer's file-style byte count; counts are plain
// decimal integers.
namespace quarvel::codex_inventory_texts {

bool isEnglish(const Localizer& localizer);

QString status(const CodexInventoryReport& report, const Localizer& localizer);
QString issueSummary(const CodexInventoryReport& report, const Localizer& localizer);
QString footprintLabel(const CodexInventoryItem& item, const Localizer& localizer);
QString groupLabel(const std::vector<CodexInventoryItem>& items, const Localizer& localizer);

// The one message for a refused root: its own for a folder that is not a
// Codex home, one for every other refusal.
QString failure(CodexInventoryError error, const Localizer& localizer);

}  // namespace quarvel::codex_inventory_texts
