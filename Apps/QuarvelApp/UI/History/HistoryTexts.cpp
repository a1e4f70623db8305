/*
 * Turns localizer output into the Qt strings and labels shared by the history cards and the
 * comparison panel. Text lookups end in historyText, which converts the localizer's std::string to
 * a QString; addEntryLines builds a reading's labels from these helpers and appends them to the
 * caller's layout.
 */
#include "UI/History/HistoryTexts.h"

#include <QLabel>
#include <QVBoxLayout>

#include "UI/Shell/TextStyle.h"

namespace quarvel {

QString historyText(const Localizer& localizer, std::string_view key,
                    std::initializer_list<TextArgument> arguments) {
  return QString::fromStdString(localizer.text(key, arguments));
}

QString captureTime(const HistoryEntry& entry, const Localizer& localizer) {
  return QString::fromStdString(localizer.date(entry.capturedAt.systemTime(), "UTC"));
}

QString metricLabel(std::string_view key, const Localizer& localizer) {
  const auto& labels = HistoryEntry::labelKeys();
  const auto found = labels.find(key);
  // A metric missing from labelKeys is looked up in the catalog under its own key.
  return historyText(localizer, found != labels.end() ? found->second : key);
}

void addEntryLines(QVBoxLayout& layout, const HistoryEntry& entry, const Localizer& localizer,
                   QWidget* parent) {
  layout.addWidget(makeLabel(historyText(localizer, entry.titleKey()), TextStyle::callout, parent));
  layout.addWidget(makeLabel(historyText(localizer, "export.row",
                                         {localizer.text("export.truncated"),
                                          localizer.text(entry.truncated ? "yes" : "no")}),
                             TextStyle::caption, parent));
  // The allowed keys are a sorted set: ascending key order.
  for (const std::string& key : HistoryEntry::allowedKeys(entry.section)) {
    auto* line = makeLabel(
        historyText(localizer, "export.row",
                    {metricLabel(key, localizer).toStdString(), entry.value(key, localizer)}),
        TextStyle::callout, parent);
    // The name holds the raw metric key, so a line can be found whatever language its text is in.
    line->setObjectName(QString::fromStdString("metric:" + key));
    layout.addWidget(line);
  }
}

}  // namespace quarvel
