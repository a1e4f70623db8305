#pragma once

#include <QString>

#include <initializer_list>
#include <string_view>

#include "QuarvelHistory/HistoryEntry.h"
#include "QuarvelLocalization/Localizer.h"

class QVBoxLayout;
class QWidget;

namespace quarvel {

// The catalog text of a key, for a label.
QString historyText(const Localizer& localizer, std::string_view key,
                    std::initializer_list<TextArgument> arguments = {});

// The capture time in UTC, medium date and time, without a suffix.
QString captureTime(const HistoryEntry& entry, const Localizer& localizer);

// The label text of a metric key.
QString metricLabel(std::string_view key, const Localizer& localizer);

// The lines every view of a saved reading shows, one label each: the
// verdict, the limit line, and one line per metric of the section in
// ascending key order (a metric the entry lacks reads "Unavailable").
void addEntryLines(QVBoxLayout& layout, const HistoryEntry& entry, const Localizer& localizer,
                   QWidget* parent);

}  // namespace quarvel
