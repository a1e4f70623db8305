/*
 * Produces the wording of a result: metric titles and values, process and candidate lines, and the
 * heading. The functions keep no state and return new strings. Most texts are looked up by key in
 * the localizer, while some pairs are written inline and chosen by language. Visible and spoken
 * process texts share the same helpers, so they give the same name and figure.
 */
#include "UI/Diagnostics/ResultTexts.h"

#include <array>
#include <utility>

#include "UI/Diagnostics/ExplorationTexts.h"

namespace quarvel {

// Only the exact code "es" selects Spanish; every other code gets the English text.
std::string spanishOrEnglish(const Localizer& localizer, std::string_view spanish,
                             std::string_view english) {
  return std::string(localizer.languageCode() == "es" ? spanish : english);
}

std::string metricTitle(const Localizer& localizer, std::string_view key,
                        std::string_view diagnosticID) {
  // The memory reading's own metrics; its free bytes are memory, not the
  // volume's free space. The kernel's counters go by their Linux names: what
  // is never paged out (unevictable, unreclaimable kernel, stacks and page
  // tables) and the zswap pool.
  static constexpr std::array<std::array<std::string_view, 3>, 6> memoryTitles{{
      {"freeBytes", "Memoria libre", "Free memory"},
      {"availableEstimateBytes", "Memoria disponible estimada", "Estimated available memory"},
      {"usedEstimateBytes", "Memoria usada estimada", "Estimated used memory"},
      {"wiredBytes", "Memoria del núcleo y bloqueada", "Kernel and locked memory"},
      {"inactiveBytes", "Memoria inactiva", "Inactive memory"},
      {"compressedPhysicalBytes", "Memoria comprimida (zswap)", "Compressed memory (zswap)"},
  }};
  const bool memory = diagnosticID == "memory.pressure";
  for (const auto& [metric, spanish, english] : memoryTitles) {
    // "freeBytes" stands in both tables. In the "memory.pressure" reading it matches here and
    // becomes free memory; in any other reading it is skipped here and found in the second table
    // as "metric.free". The other five keys match here whatever the reading is, so this table has
    // to be searched first.
    if (metric == key && (memory || metric != "freeBytes")) {
      return spanishOrEnglish(localizer, spanish, english);
    }
  }
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> titles{{
      {"freeBytes", "metric.free"},
      {"totalBytes", "metric.total"},
      {"physicalBytes", "metric.physical"},
      {"swapUsedBytes", "metric.swap"},
      {"pressureLevel", "metric.memory"},
  }};
  for (const auto& [metric, title] : titles) {
    if (metric == key) {
      return localizer.text(title);
    }
  }
  return std::string(key);
}

std::string metricValue(const Localizer& localizer, std::string_view key, std::int64_t value) {
  // Every key except the level is formatted as a byte amount, so a new metric with another unit
  // needs its own case before this return.
  if (key != "pressureLevel") {
    return localizer.bytes(value);
  }
  switch (value) {
    case 1: return localizer.text("normal");
    case 2: return localizer.text("elevated");
    case 4: return localizer.text("critical");
    default: return localizer.text("unavailable");
  }
}

std::string processName(const Localizer& localizer, const ProcessUsage& usage) {
  return usage.shortName ? *usage.shortName : localizer.text("process.name.missing");
}

std::string processIdLine(const ProcessUsage& usage) {
  return "PID " + std::to_string(usage.pid);
}

namespace {
// Shared by the visible value and the spoken label so that both round alike. A missing figure
// becomes 0 with one decimal and cannot be told from a measured zero.
std::string cpuNumber(const Localizer& localizer, const ProcessUsage& usage) {
  return localizer.number(usage.cpuPercent.value_or(0.0), 1);
}
}  // namespace

std::string processCPUValue(const Localizer& localizer, const ProcessUsage& usage) {
  return localizer.text("cpu.value", {cpuNumber(localizer, usage)});
}

std::string processCPUAccessibility(const Localizer& localizer, const ProcessUsage& usage) {
  // Both texts get the same arguments in the same order: id, name, figure. A change of that order
  // has to be made in both translations.
  return localizer.text(
      usage.sustainedHighCPU ? "process.cpu.high.accessibility" : "process.cpu.accessibility",
      {std::to_string(usage.pid), processName(localizer, usage), cpuNumber(localizer, usage)});
}

std::string processResidentAccessibility(const Localizer& localizer, const ProcessUsage& usage) {
  return localizer.text("process.resident.accessibility",
                        {std::to_string(usage.pid), processName(localizer, usage),
                         localizer.bytes(usage.residentBytes)});
}

std::string candidateDetail(const Localizer& localizer, const FileCandidate& candidate) {
  return localizer.text("file.detail", {localizer.fileBytes(candidate.logicalBytes),
                                        localizer.days(candidate.ageDays)});
}

std::string candidateReasons(const Localizer& localizer, const FileCandidate& candidate) {
  std::string text;
  for (const auto& reason : candidate.reasons) {
    // The separator goes in before every reason but the first, so one reason stands alone, two are
    // joined once, and no reasons give an empty string.
    if (!text.empty()) {
      text += " \u00B7 ";
    }
    // Any reason other than the large one is worded as old, so a further kind of reason would need
    // its own branch here.
    text += localizer.text(reason == FileCandidate::largeReason ? "files.large" : "files.old");
  }
  return text;
}

ResultHeading resultHeading(const Localizer& localizer, const ResultGuidance& guidance,
                            const FolderScanProgress* exploration) {
  ResultHeading heading;
  // Attention and incomplete share the warning triangle and are told apart by their texts. The
  // symbol follows the guidance even when an exploration supplies the title and summary below.
  switch (guidance.state) {
    case ResultGuidance::State::normal: heading.symbol = "checkmark.circle"; break;
    case ResultGuidance::State::attention:
    case ResultGuidance::State::incomplete: heading.symbol = "exclamationmark.triangle"; break;
    case ResultGuidance::State::cancelled: heading.symbol = "stop.circle"; break;
  }
  if (exploration != nullptr) {
    heading.title = folderResultTitle(localizer, *exploration);
    heading.summary = folderResultSummary(localizer, *exploration);
  } else {
    heading.title = guidance.title;
    heading.summary = guidance.summary;
  }
  return heading;
}

}  // namespace quarvel
