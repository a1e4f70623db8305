/*
 * Builds the plain-text report of a reading as a list of localized lines that are joined at the
 * end. make first checks that the result belongs to the section, then adds a header, the guidance,
 * the figures for that type of report and the closing notes, all to one ReportLines. The row
 * functions take totals, counts and flags from a report and leave its names and paths alone; a new
 * row has to keep to that, or the promise made in the header breaks.
 */
#include "QuarvelDiagnostics/DiagnosticExport.h"

#include <atomic>
#include <cmath>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "QuarvelCore/FileCandidatesReport.h"
#include "QuarvelCore/MemoryDiagnostic.h"
#include "QuarvelCore/QuarvelVersion.h"
#include "QuarvelCore/StorageDiagnostic.h"
#include "QuarvelDiagnostics/DashboardResultMessage.h"
#include "QuarvelDiagnostics/MemoryStatusWord.h"
#include "QuarvelDiagnostics/ResultGuidance.h"

namespace quarvel {
namespace {

// The schemaVersion by which fileRows tells an exploration report from a quick reading.
constexpr std::int64_t explorationSchema = 2;

// Keeps the lines in the order they are added and formats the values for them. It holds a
// reference to the localizer, so it must not outlive it.
class ReportLines {
 public:
  explicit ReportLines(const Localizer& localizer) : localizer_(localizer) {}

  void line(std::string text) { lines_.push_back(std::move(text)); }
  void text(std::string_view key) { line(localizer_.text(key)); }
  void empty() { lines_.emplace_back(); }

  // "label: value" through the catalog's row format.
  void row(std::string_view labelKey, const std::string& value) {
    line(localizer_.text("export.row", {localizer_.text(labelKey), value}));
  }

  // A missing or negative figure is never shown as a number.
  std::string count(std::int64_t value) const {
    // Zero is a real count and is printed as a number, while -1 becomes the unavailable text.
    return value < 0 ? unavailable() : localizer_.number(value);
  }
  std::string bytes(std::optional<std::int64_t> value) const {
    // An absent value and a negative one end the same way, so callers can pass the result of
    // metric() straight in.
    return value && *value >= 0 ? localizer_.bytes(*value) : unavailable();
  }
  std::string yesNo(bool value) const { return localizer_.text(value ? "yes" : "no"); }
  std::string unavailable() const { return localizer_.text("unavailable"); }

  std::string joined() const {
    std::string text;
    for (const std::string& each : lines_) {
      // The feed follows the last line too: the lines "a", "" and "b" become "a\n\nb\n", where the
      // empty one shows as a blank line.
      text += each;
      text += '\n';
    }
    return text;
  }

  const Localizer& localizer() const { return localizer_; }

 private:
  const Localizer& localizer_;
  std::vector<std::string> lines_;
};

// Keeps an absent metric apart from a stored zero: the first gives no value and is shown as
// unavailable, the second is shown as a size.
std::optional<std::int64_t> metric(const DiagnosticReport& report, const char* name) {
  const auto found = report.metrics.find(name);
  if (found == report.metrics.end()) return std::nullopt;
  return found->second;
}

void systemRows(ReportLines& lines, const DiagnosticReport& report, DiagnosticSection section) {
  if (section == DiagnosticSection::storage) {
    lines.row("metric.total", lines.bytes(metric(report, "totalBytes")));
    lines.row("metric.free", lines.bytes(metric(report, "freeBytes")));
    return;
  }
  // Reached for memory: supports has already tied the report's id to the section, so a system
  // report that is not for storage is the memory one.
  lines.row("metric.physical", lines.bytes(metric(report, "physicalBytes")));
  lines.row("metric.swap", lines.bytes(metric(report, "swapUsedBytes")));
  lines.row("metric.memory", lines.localizer().text(memoryStatusKey(report)));
}

void processRows(ReportLines& lines, const ProcessReport& report) {
  lines.row("export.samples", lines.count(report.sampleCount));
  lines.row("export.observed", lines.count(report.observedCount));
  lines.row("export.omittedReadings", lines.count(report.omittedReadCount));
  // Stays unavailable unless the first entry holds a usable percentage. That entry is taken as the
  // highest; nothing here sorts or compares the list.
  std::string highestCPU = lines.unavailable();
  if (!report.topCPU.empty()) {
    const std::optional<double> cpu = report.topCPU.front().cpuPercent;
    // Infinity would pass the comparison with zero, so isfinite has to turn it away; a reading of
    // 0 is valid and is printed with one decimal.
    if (cpu && std::isfinite(*cpu) && *cpu >= 0) {
      highestCPU = lines.localizer().text("cpu.value", {lines.localizer().number(*cpu, 1)});
    }
  }
  lines.row("export.maxCPU", highestCPU);
  // An empty list must reach bytes() as no value: calling front() on it would be undefined, and a
  // 0 would be shown as a real size.
  lines.row("export.maxResident",
            lines.bytes(report.topMemory.empty()
                            ? std::nullopt
                            : std::optional(report.topMemory.front().residentBytes)));
  lines.row("export.truncated", lines.yesNo(report.truncated));
  lines.row("export.cancelled", lines.yesNo(report.cancelled.value_or(false)));
  lines.text("export.processScope");
}

void fileRows(ReportLines& lines, const FileCandidatesReport& report) {
  // The exploration keeps far more than the quick reading's 20 candidates,
  // so its count and scope are worded after its own limits.
  const bool exploration = report.schemaVersion == explorationSchema;
  lines.row("export.visited", lines.count(report.visitedEntries));
  lines.row("export.omittedEntries", lines.count(report.omittedEntries));
  lines.row("export.matches", lines.count(report.matchingCount));
  // This is the length of the list the report carries, whereas the row above prints the report's
  // own matchingCount, so the two figures may differ.
  lines.row(exploration ? "direct.export.returned" : "export.returned",
            lines.count(static_cast<std::int64_t>(report.candidates.size())));
  lines.row("export.truncated", lines.yesNo(report.truncated));
  lines.row("export.cancelled", lines.yesNo(report.cancelled.value_or(false)));
  lines.text(exploration ? "direct.export.fileScope" : "export.fileScope");
}

// Accepts a report when both its type and its id fit the section. A refused files reading is a
// DiagnosticReport with the file-candidates id, so the first overload gets it and rejects it for
// every section.
struct SupportedBy {
  DiagnosticSection section;

  bool operator()(const DiagnosticReport& report) const {
    return (section == DiagnosticSection::storage &&
            report.diagnosticID == StorageDiagnostic::identifier) ||
           (section == DiagnosticSection::memory &&
            report.diagnosticID == MemoryDiagnostic::identifier);
  }
  bool operator()(const ProcessReport& report) const {
    return section == DiagnosticSection::processes && report.diagnosticID == "processes.usage";
  }
  bool operator()(const FileCandidatesReport& report) const {
    return section == DiagnosticSection::files &&
           report.diagnosticID == FileCandidatesReport::identifier;
  }
};

// Counts up from 1 and starts again with each run of the program. The atomic increment keeps ids
// distinct even when two threads build reports at once.
std::uint64_t nextReportID() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

}  // namespace

bool DiagnosticExport::supports(const DashboardResult& result, DiagnosticSection section) {
  return std::visit(SupportedBy{section}, result.report());
}

std::optional<DiagnosticExport> DiagnosticExport::make(
    const DashboardResult& result, DiagnosticSection section,
    std::chrono::system_clock::time_point completedAt, const Localizer& localizer) {
  // Has to come before the rest: systemRows picks its rows by section alone and would print memory
  // rows for a mismatched system report.
  if (!supports(result, section)) return std::nullopt;
  const ResultGuidance guidance(result, section, localizer);
  ReportLines lines(localizer);

  lines.text("export.title");
  lines.line(localizer.text("version", {QuarvelVersion::display}));
  lines.line(localizer.text("export.section", {title(section, localizer)}));
  lines.line(localizer.text("export.completed", {localizer.date(completedAt, "UTC")}));
  lines.empty();
  lines.line(guidance.title);
  lines.line(guidance.summary);
  lines.line(localizedMessage(result, localizer));
  lines.empty();

  std::visit(
      [&](const auto& report) {
        using Report = std::decay_t<decltype(report)>;
        // The choice is made at compile time because each row function takes one report type, and
        // the calls for the other types would not compile. A type added to the variant would land
        // in the last branch.
        if constexpr (std::is_same_v<Report, DiagnosticReport>) {
          systemRows(lines, report, section);
        } else if constexpr (std::is_same_v<Report, ProcessReport>) {
          processRows(lines, report);
        } else {
          fileRows(lines, report);
        }
      },
      result.report());

  lines.empty();
  lines.text("next.title");
  lines.line(guidance.nextStep);
  lines.empty();
  lines.text("glossary.title");
  lines.line(guidance.glossary);
  lines.empty();
  lines.text("export.redacted");
  lines.text("export.manual");

  // The id is drawn only now, so an unsupported result uses none up. The localizer is copied into
  // the result.
  return DiagnosticExport{.id = nextReportID(), .text = lines.joined(), .localizer = localizer};
}

}  // namespace quarvel
