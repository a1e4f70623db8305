#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

#include "QuarvelCodex/CodexDiscoveryReport.h"
#include "UI/Codex/CodexProjectCleanupController.h"

namespace quarvel::codex_project_texts {

// The Spanish or the English text of a pair.
inline QString pick(bool english, const char* es, const char* en) {
  return QString::fromUtf8(english ? en : es);
}

QString stageTitle(CodexCleanupStage stage, bool english);
QString confirmationStatement(bool english);

// Medium date and medium time for en_US or es_MX in this computer's time
// zone; "Unavailable" / "No disponible" without a date.
QString dateLabel(std::optional<std::chrono::system_clock::time_point> date, bool english);
// Whole Unix seconds, as discovery gives them.
QString dateLabel(std::optional<std::int64_t> unixSeconds, bool english);

// The state line of a discovery report: its text, symbol and whether it
// warns (orange) or informs (blue).
struct StatusLine {
  QString text;
  const char* symbol;
  bool warning;
};
StatusLine discoveryState(const CodexDiscoveryReport& report, bool english);
// "N projects found · S omissions".
QString discoveryCounts(const CodexDiscoveryReport& report, bool english);

// The file-style byte count of the platform formatter (the system's locale,
// not the page's language).
QString fileBytes(std::int64_t bytes);

}  // namespace quarvel::codex_project_texts
