#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "QuarvelCore/FileCandidate.h"
#include "QuarvelCore/ProcessUsage.h"
#include "QuarvelDiagnostics/ResultGuidance.h"
#include "QuarvelEngine/FolderScanProgress.h"
#include "QuarvelLocalization/Localizer.h"

namespace quarvel {

// The Spanish text when the localizer speaks Spanish, else the English one:
// the rule of the page's inline text pairs.
std::string spanishOrEnglish(const Localizer& localizer, std::string_view spanish,
                             std::string_view english);

// Title of a metric key; a key without a title is shown as itself.
std::string metricTitle(const Localizer& localizer, std::string_view key,
                        std::string_view diagnosticID);
// "pressureLevel" as its level word (1, 2 and 4; anything else unavailable),
// every other key as bytes.
std::string metricValue(const Localizer& localizer, std::string_view key, std::int64_t value);

// A process's short name as observed, or the missing-name text.
std::string processName(const Localizer& localizer, const ProcessUsage& usage);
// "PID " and the id in plain digits.
std::string processIdLine(const ProcessUsage& usage);
// "12.5 %": the CPU figure with one decimal, 0 when there is none.
std::string processCPUValue(const Localizer& localizer, const ProcessUsage& usage);
// The spoken label of a CPU row and of a memory row.
std::string processCPUAccessibility(const Localizer& localizer, const ProcessUsage& usage);
std::string processResidentAccessibility(const Localizer& localizer, const ProcessUsage& usage);

// Size and age of a candidate row, and its reasons joined with " · ".
std::string candidateDetail(const Localizer& localizer, const FileCandidate& candidate);
std::string candidateReasons(const Localizer& localizer, const FileCandidate& candidate);

// The heading of a finished reading: the image of the guidance's state, and
// the exploration's own title and summary when the reading was an
// exploration with progress, else the guidance's.
struct ResultHeading {
  std::string symbol;
  std::string title;
  std::string summary;
  bool operator==(const ResultHeading&) const = default;
};
ResultHeading resultHeading(const Localizer& localizer, const ResultGuidance& guidance,
                            const FolderScanProgress* exploration);

}  // namespace quarvel
