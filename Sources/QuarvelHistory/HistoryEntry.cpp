/*
 * Turns a dashboard result into a small history entry and carries that entry to and from JSON and
 * display text. fromResult checks that the result fits the section, copies its status and flags,
 * reduces the report to aggregate metrics and returns the entry only if isValid accepts it.
 * fromJSON checks presence and types but not the rules between fields, so its caller has to run
 * isValid as well, as HistoryRepository::decode does. Building and validation share the
 * per-section tables in sectionDiagnosticID and allowedKeys.
 */
#include "QuarvelHistory/HistoryEntry.h"

#include <cmath>

#include "QuarvelCore/JSONFields.h"
#include "QuarvelLocalization/Localizer.h"

namespace quarvel {
namespace {

constexpr std::int64_t maximumSampleCount = 3;
constexpr std::int64_t maximumReturnedCount = 10'000;

// The accepted levels are not a range: 3 lies between two of them and is refused.
bool isPressureLevel(std::int64_t value) {
  return value == 1 || value == 2 || value == 4;
}

// A partial reading, by the same signs that mark the result's guidance
// incomplete: omitted or missing samples, omitted entries, a cut walk.
bool hasPartialCoverage(const DashboardResult& result) {
  if (const auto* report = result.processReport()) {
    // Two samples out of three count as partial even when nothing was omitted or cut.
    return report->omittedReadCount > 0 || report->truncated ||
           report->sampleCount < maximumSampleCount;
  }
  if (const auto* report = result.filesReport()) {
    return report->omittedEntries > 0 || report->truncated;
  }
  // A system report has no such signs here, so only cancellation or an unavailable status can make
  // its entry incomplete.
  return false;
}

// Whether the result is of the kind that the section reads.
bool belongsTo(const DashboardResult& result, DiagnosticSection section) {
  switch (section) {
    // Both sections read the same kind of report, so this test cannot tell them apart; fromResult
    // does so by the diagnostic id.
    case DiagnosticSection::storage:
    case DiagnosticSection::memory: return result.systemReport() != nullptr;
    case DiagnosticSection::processes: return result.processReport() != nullptr;
    case DiagnosticSection::files: return result.filesReport() != nullptr;
  }
  return false;
}

// Metrics outside the section's keys are dropped quietly here, because isValid would refuse the
// whole entry for a single one of them.
HistoryEntry::Metrics systemMetrics(const DiagnosticReport& report, DiagnosticSection section) {
  HistoryEntry::Metrics kept;
  const auto& allowed = HistoryEntry::allowedKeys(section);
  for (const auto& [key, value] : report.metrics) {
    if (allowed.contains(key)) kept.emplace(key, value);
  }
  // An unusable level, say 3, is removed so that the rest of the reading can still be saved. The
  // entry then lacks the metric, and value shows it as unavailable.
  if (auto level = kept.find("pressureLevel");
      level != kept.end() && !isPressureLevel(level->second)) {
    kept.erase(level);
  }
  return kept;
}

// The three counts are kept unconditionally, the two maxima only when there is a usable reading,
// so a missing maximum means "not known" and not zero. Each maximum is taken from the first
// element of its list, which relies on the report putting the largest first.
HistoryEntry::Metrics processMetrics(const ProcessReport& report) {
  HistoryEntry::Metrics kept{{"sampleCount", report.sampleCount},
                             {"observedCount", report.observedCount},
                             {"omittedReadCount", report.omittedReadCount}};
  if (!report.topCPU.empty() && report.topCPU.front().cpuPercent) {
    const double percent = *report.topCPU.front().cpuPercent;
    // 12.5 % is kept as 1250 hundredths; 2^63 itself does not fit.
    const double hundredths = std::round(percent * 100.0);
    // A finite percent can still become infinite when multiplied, and the upper bound catches
    // that. The checks have to precede the cast, since converting an out-of-range double to an
    // integer is undefined behaviour. Halves round away from zero: 0.125 % becomes 12.5 and is
    // kept as 13.
    if (std::isfinite(percent) && percent >= 0 && hundredths < 9223372036854775808.0) {
      kept.emplace("maxCPUHundredthPercent", static_cast<std::int64_t>(hundredths));
    }
  }
  // A negative size is left out, because isValid would otherwise refuse the entire entry.
  if (!report.topMemory.empty() && report.topMemory.front().residentBytes >= 0) {
    kept.emplace("maxResidentBytes", report.topMemory.front().residentBytes);
  }
  return kept;
}

// Only the number of candidates is kept. Nothing is capped here, so a list of more than
// maximumReturnedCount candidates makes isValid refuse the entry.
HistoryEntry::Metrics fileMetrics(const FileCandidatesReport& report) {
  return {{"visitedEntries", report.visitedEntries},
          {"omittedEntries", report.omittedEntries},
          {"matchingCount", report.matchingCount},
          {"returnedCount", static_cast<std::int64_t>(report.candidates.size())}};
}

// Whole and fractional numbers are both accepted. Whether the date is finite, and in order with
// the other one, is left to isValid.
std::expected<ReferenceDate, std::string> date(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) return std::unexpected(std::string("missing key ") + key);
  if (!found->is_number()) return std::unexpected(std::string(key) + " is not a number");
  return ReferenceDate{found->get<double>()};
}

// One value that cannot be read as an integer fails the whole object. Keys are taken as they come;
// isValid later refuses those that are foreign to the section.
std::expected<HistoryEntry::Metrics, std::string> metricsOf(const nlohmann::json& object) {
  const auto found = object.find("metrics");
  if (found == object.end()) return std::unexpected("missing key metrics");
  if (!found->is_object()) return std::unexpected("metrics is not an object");
  HistoryEntry::Metrics metrics;
  for (const auto& [key, value] : found->items()) {
    auto number = json_fields::int64(*found, key.c_str());
    if (!number) return std::unexpected("metrics: " + number.error());
    metrics.emplace(key, *number);
  }
  return metrics;
}

}  // namespace

std::optional<HistoryEntry> HistoryEntry::fromResult(const Uuid& id, const DashboardResult& result,
                                                     DiagnosticSection section,
                                                     ReferenceDate capturedAt,
                                                     ReferenceDate savedAt) {
  if (!belongsTo(result, section)) return std::nullopt;
  const std::string& reportID =
      std::visit([](const auto& report) -> const std::string& { return report.diagnosticID; },
                 result.report());
  // A memory report offered for the storage section passes belongsTo and is stopped here.
  if (reportID != sectionDiagnosticID(section)) return std::nullopt;

  HistoryEntry entry;
  entry.id = id;
  entry.capturedAt = capturedAt;
  entry.savedAt = savedAt;
  entry.section = section;
  entry.diagnosticID = reportID;
  entry.status = std::visit([](const auto& report) { return report.status; }, result.report());
  entry.cancelled = result.wasCancelled();
  entry.incomplete = entry.cancelled || entry.status == DiagnosticStatus::unavailable ||
                     hasPartialCoverage(result);
  // The system branch leaves truncated at its default of false, as only the other two kinds of
  // report supply that flag.
  if (const auto* report = result.systemReport()) {
    entry.metrics = systemMetrics(*report, section);
  } else if (const auto* report = result.processReport()) {
    entry.truncated = report->truncated;
    entry.metrics = processMetrics(*report);
  } else if (const auto* report = result.filesReport()) {
    entry.truncated = report->truncated;
    entry.metrics = fileMetrics(*report);
  }
  // The final gate also covers the caller's dates: a savedAt earlier than capturedAt gives no
  // entry.
  if (!entry.isValid()) return std::nullopt;
  return entry;
}

// No metric is required, so an entry with an empty map can be valid. The metrics that are present
// must belong to the section, be non-negative and keep to their own limits.
bool HistoryEntry::isValid() const {
  if (diagnosticID != sectionDiagnosticID(section)) return false;
  if (!capturedAt.isFinite() || !savedAt.isFinite()) return false;
  // Equal dates pass, for a reading saved at the very moment it completed.
  if (savedAt < capturedAt) return false;
  const auto& allowed = allowedKeys(section);
  for (const auto& [key, value] : metrics) {
    if (!allowed.contains(key) || value < 0) return false;
    if (key == "pressureLevel" && !isPressureLevel(value)) return false;
    if (key == "sampleCount" && value > maximumSampleCount) return false;
    if (key == "returnedCount" && value > maximumReturnedCount) return false;
  }
  return true;
}

// The order matters: fromResult marks a cancelled reading incomplete too, so testing incomplete
// first would hide the cancellation. A warning on partial data likewise reads as incomplete.
std::string_view HistoryEntry::titleKey() const {
  if (cancelled) return "guidance.cancelled";
  if (incomplete) return "guidance.incomplete";
  if (status == DiagnosticStatus::warning) return "guidance.attention";
  return "guidance.normal";
}

// The format follows from the key. A name ending in "Bytes" is shown as a size, so a new metric
// with that ending needs no case here.
std::string HistoryEntry::value(std::string_view key, const Localizer& localizer) const {
  const auto found = metrics.find(std::string(key));
  if (found == metrics.end()) return localizer.text("unavailable");
  const std::int64_t number = found->second;
  if (key.ends_with("Bytes")) return localizer.bytes(number);
  if (key == "pressureLevel") {
    // Every level other than 1 and 2 reads as critical; isValid lets only 4 get that far.
    return localizer.text(number == 1 ? "normal" : number == 2 ? "elevated" : "critical");
  }
  if (key == "maxCPUHundredthPercent") {
    // Undoes the scaling of processMetrics: a stored 1250 is shown as 12.5 with the precision
    // argument 2.
    return localizer.text("cpu.value", {localizer.number(static_cast<double>(number) / 100.0, 2)});
  }
  return localizer.number(number);
}

std::string_view HistoryEntry::sectionDiagnosticID(DiagnosticSection section) {
  switch (section) {
    case DiagnosticSection::storage: return "storage.capacity";
    case DiagnosticSection::memory: return "memory.pressure";
    case DiagnosticSection::processes: return "processes.usage";
    case DiagnosticSection::files: return "files.candidates";
  }
  return "";
}

// The sets are built once and live until the program ends, so callers may hold the reference. A
// key that fromResult stores but that is missing here makes isValid refuse the entry.
const HistoryEntry::KeySet& HistoryEntry::allowedKeys(DiagnosticSection section) {
  static const KeySet storage{"totalBytes", "freeBytes"};
  static const KeySet memory{"physicalBytes", "swapUsedBytes", "pressureLevel"};
  static const KeySet processes{"sampleCount", "observedCount", "omittedReadCount",
                                "maxCPUHundredthPercent", "maxResidentBytes"};
  static const KeySet files{"visitedEntries", "omittedEntries", "matchingCount", "returnedCount"};
  switch (section) {
    case DiagnosticSection::storage: return storage;
    case DiagnosticSection::memory: return memory;
    case DiagnosticSection::processes: return processes;
    case DiagnosticSection::files: return files;
  }
  return storage;
}

// Covers each key of the four sets in allowedKeys; a metric added there needs its label here.
const std::map<std::string_view, std::string_view>& HistoryEntry::labelKeys() {
  static const std::map<std::string_view, std::string_view> labels{
      {"totalBytes", "metric.total"},
      {"freeBytes", "metric.free"},
      {"physicalBytes", "metric.physical"},
      {"swapUsedBytes", "metric.swap"},
      {"pressureLevel", "metric.memory"},
      {"sampleCount", "export.samples"},
      {"observedCount", "export.observed"},
      {"omittedReadCount", "export.omittedReadings"},
      {"maxCPUHundredthPercent", "export.maxCPU"},
      {"maxResidentBytes", "export.maxResident"},
      {"visitedEntries", "export.visited"},
      {"omittedEntries", "export.omittedEntries"},
      {"matchingCount", "export.matches"},
      {"returnedCount", "direct.export.returned"},
  };
  return labels;
}

nlohmann::ordered_json HistoryEntry::toJSON() const {
  nlohmann::ordered_json json;
  json["id"] = id.toString();
  json["capturedAt"] = capturedAt.secondsSinceReferenceDate;
  json["savedAt"] = savedAt.secondsSinceReferenceDate;
  json["section"] = toString(section);
  json["diagnosticID"] = diagnosticID;
  json["status"] = toString(status);
  json["incomplete"] = incomplete;
  json["cancelled"] = cancelled;
  json["truncated"] = truncated;
  // Created up front so that an entry without metrics writes an empty object. Without this line
  // the key would be absent and metricsOf would refuse the entry on reading.
  json["metrics"] = nlohmann::ordered_json::object();
  for (const auto& [key, value] : metrics) json["metrics"][key] = value;
  return json;
}

// Stops at the first field that is missing or malformed and returns its message; a partly filled
// entry is never returned.
std::expected<HistoryEntry, std::string> HistoryEntry::fromJSON(const nlohmann::json& json) {
  if (!json.is_object()) return std::unexpected("entry is not an object");
  HistoryEntry entry;

  auto idText = json_fields::string(json, "id");
  if (!idText) return std::unexpected(idText.error());
  const auto id = Uuid::fromString(*idText);
  if (!id) return std::unexpected("id is not a UUID");
  entry.id = *id;

  auto capturedAt = date(json, "capturedAt");
  if (!capturedAt) return std::unexpected(capturedAt.error());
  entry.capturedAt = *capturedAt;
  auto savedAt = date(json, "savedAt");
  if (!savedAt) return std::unexpected(savedAt.error());
  entry.savedAt = *savedAt;

  auto sectionText = json_fields::string(json, "section");
  if (!sectionText) return std::unexpected(sectionText.error());
  const auto section = diagnosticSectionFromString(*sectionText);
  if (!section) return std::unexpected("unknown section " + *sectionText);
  entry.section = *section;

  auto diagnosticID = json_fields::string(json, "diagnosticID");
  if (!diagnosticID) return std::unexpected(diagnosticID.error());
  entry.diagnosticID = std::move(*diagnosticID);

  auto statusText = json_fields::string(json, "status");
  if (!statusText) return std::unexpected(statusText.error());
  const auto status = diagnosticStatusFromString(*statusText);
  if (!status) return std::unexpected("unknown status " + *statusText);
  entry.status = *status;

  // The pointers lead into entry, so one loop reads all three flags under the same rule: a flag
  // that is absent is an error, not false.
  for (auto [key, field] :
       {std::pair{"incomplete", &entry.incomplete}, std::pair{"cancelled", &entry.cancelled},
        std::pair{"truncated", &entry.truncated}}) {
    auto flag = json_fields::boolean(json, key);
    if (!flag) return std::unexpected(flag.error());
    *field = *flag;
  }

  auto metrics = metricsOf(json);
  if (!metrics) return std::unexpected(metrics.error());
  entry.metrics = std::move(*metrics);
  return entry;
}

}  // namespace quarvel
