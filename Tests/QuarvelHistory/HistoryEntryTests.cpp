/*
 * Checks how a dashboard result becomes a history entry, and how that entry is then validated,
 * judged and put into words. Helpers build reports with fixed, plausible numbers; a test changes a
 * detail, passes the result through entryOf and compares the metrics, coverage flags or title key
 * with a table. A result that does not fit its section gives an empty optional, while some
 * unusable readings merely lose their metric. The validity and text tests start instead from a
 * finished storage entry and alter its fields directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "QuarvelHistory/HistoryEntry.h"
#include "QuarvelLocalization/Localizer.h"

namespace quarvel {
namespace {

using Metrics = HistoryEntry::Metrics;

const Uuid entryID = *Uuid::fromString("6B1D0F5E-2C3A-4B7D-9E8F-0A1B2C3D4E5F");
// The save time lies 59.5 seconds after the capture. The order matters, because an entry saved
// before its capture is not valid.
constexpr ReferenceDate captured{760'000'000.5};
constexpr ReferenceDate saved{760'000'060.0};

// Fixes the id and both times, so that the result and the section alone decide whether an entry
// comes back.
std::optional<HistoryEntry> entryOf(const DashboardResult& result, DiagnosticSection section) {
  return HistoryEntry::fromResult(entryID, result, section, captured, saved);
}

DashboardResult systemResult(const char* id, Metrics metrics,
                             DiagnosticStatus status = DiagnosticStatus::ok) {
  return DashboardResult::system(DiagnosticReport(id, status, std::move(metrics), "mensaje"));
}

ProcessUsage usage(std::int32_t pid, std::int64_t resident, std::optional<double> cpu) {
  ProcessUsage process;
  process.pid = pid;
  process.residentBytes = resident;
  process.cpuPercent = cpu;
  return process;
}

// The two rankings have different leaders: pid 41 leads in CPU with 1000 bytes resident, pid 7 in
// memory with 5000. A maximum taken from the wrong list's leader would therefore show. Three
// samples with no omitted read count as full coverage.
ProcessReport processReport(std::int64_t samples = 3) {
  ProcessReport report;
  report.status = DiagnosticStatus::ok;
  report.sampleCount = samples;
  report.observedCount = 214;
  report.omittedReadCount = 0;
  report.topCPU = {usage(41, 1000, 12.5), usage(7, 5000, 3.0)};
  report.topMemory = {usage(7, 5000, 3.0), usage(41, 1000, 12.5)};
  return report;
}

// The number of candidates varies while matchingCount stays 31, so the returned count cannot be
// mistaken for the matching count. Each candidate is a copy of the same one, of 200 << 20 =
// 209,715,200 bytes.
FileCandidatesReport filesReport(std::size_t candidates = 2) {
  FileCandidatesReport report;
  report.status = DiagnosticStatus::ok;
  report.visitedEntries = 812;
  report.omittedEntries = 0;
  report.matchingCount = 31;
  report.candidates.resize(candidates, FileCandidate{"a.bin", 200 << 20, 3, {"large"}});
  return report;
}

// A valid storage entry to spoil one field at a time.
HistoryEntry storageEntry() {
  // Dereferenced without a check, so this result has to remain acceptable to fromResult; the tests
  // that alter an entry depend on it.
  return *entryOf(systemResult("storage.capacity", {{"totalBytes", 1000}, {"freeBytes", 400}}),
                  DiagnosticSection::storage);
}

TEST(HistoryEntry, KeepsOnlyTheMetricsOfItsSection) {
  // Six metrics go in and three come out. freeBytes is dropped here although storage keeps it, so
  // the filter depends on the section and not on one common list of keys.
  const Metrics memory = {{"physicalBytes", 17'179'869'184},
                          {"swapUsedBytes", 0},
                          {"pressureLevel", 2},
                          {"freeBytes", 99},
                          {"wiredBytes", 5},
                          {"availableEstimateBytes", 7}};
  const auto entry = entryOf(systemResult("memory.pressure", memory), DiagnosticSection::memory);
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(
      entry->metrics,
      (Metrics{{"physicalBytes", 17'179'869'184}, {"swapUsedBytes", 0}, {"pressureLevel", 2}}));
  EXPECT_EQ(entry->diagnosticID, "memory.pressure");
  EXPECT_EQ(entry->id, entryID);
  EXPECT_EQ(entry->capturedAt, captured);
  EXPECT_EQ(entry->savedAt, saved);

  // The reverse case: physicalBytes belongs to memory and is dropped from a storage entry.
  const auto storage =
      entryOf(systemResult("storage.capacity",
                           {{"totalBytes", 10}, {"freeBytes", 4}, {"physicalBytes", 3}}),
              DiagnosticSection::storage);
  ASSERT_TRUE(storage.has_value());
  EXPECT_EQ(storage->metrics, (Metrics{{"totalBytes", 10}, {"freeBytes", 4}}));
}

TEST(HistoryEntry, DropsAPressureLevelOutsideTheKnownLevels) {
  // The known levels are a set, not a range: 3 lies between 2 and 4 and is still dropped. Even -1
  // costs just the metric and not the entry, unlike a negative free size.
  for (std::int64_t level : {0, 1, 2, 3, 4, 5, -1}) {
    SCOPED_TRACE(level);
    const auto entry = entryOf(systemResult("memory.pressure", {{"pressureLevel", level}}),
                               DiagnosticSection::memory);
    ASSERT_TRUE(entry.has_value());
    const bool known = level == 1 || level == 2 || level == 4;
    EXPECT_EQ(entry->metrics.contains("pressureLevel"), known);
  }
}

TEST(HistoryEntry, RefusesAResultThatDoesNotBelongToTheSection) {
  struct Case {
    const char* name;
    DashboardResult result;
    DiagnosticSection section;
  };
  // A matching id is not enough: a system report named processes.usage is refused, because that
  // section needs a process report. The last three cases have the right kind of report and fail on
  // a value: a negative size, or one more than the limits of 3 samples and 10,000 candidates.
  const Case cases[] = {
      {"storage with memory id", systemResult("memory.pressure", {}), DiagnosticSection::storage},
      {"memory with storage id", systemResult("storage.capacity", {}), DiagnosticSection::memory},
      {"storage with a process report", DashboardResult::processes(processReport()),
       DiagnosticSection::storage},
      {"processes with a system report", systemResult("processes.usage", {}),
       DiagnosticSection::processes},
      {"files refused before starting",
       systemResult("files.candidates", {}, DiagnosticStatus::unavailable),
       DiagnosticSection::files},
      {"files with a process report", DashboardResult::processes(processReport()),
       DiagnosticSection::files},
      {"a negative free size", systemResult("storage.capacity", {{"freeBytes", -1}}),
       DiagnosticSection::storage},
      {"four samples", DashboardResult::processes(processReport(4)), DiagnosticSection::processes},
      {"10,001 candidates", DashboardResult::files(filesReport(10'001)), DiagnosticSection::files},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(entryOf(c.result, c.section), std::nullopt) << c.name;
  }
  // Exactly at the limit the result is still accepted.
  EXPECT_TRUE(entryOf(DashboardResult::files(filesReport(10'000)), DiagnosticSection::files));
}

TEST(HistoryEntry, StoresTheTopProcessCPUInHundredthsOfAPercent) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  struct Case {
    std::optional<double> cpu;
    // Empty means that the key must be absent, which is not the same as a stored 0.
    std::optional<std::int64_t> stored;
  };
  // The percentage is multiplied by 100 and rounded to a whole number: 0.125 gives 12.5 and is
  // stored as 13, while 799.994 gives 79,999.4 and is stored as 79,999. Negative, non-finite and
  // oversized readings leave the key out.
  const Case cases[] = {
      {12.5, 1250}, {0.125, 13}, {0.0, 0},       {799.994, 79'999}, {std::nullopt, {}},
      {-0.5, {}},   {nan, {}},   {infinity, {}}, {1e17, {}},  // 1e19 hundredths do not fit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cpu ? std::to_string(*c.cpu) : "absent");
    ProcessReport report = processReport();
    report.topCPU = {usage(41, 1000, c.cpu)};
    const auto entry = entryOf(DashboardResult::processes(report), DiagnosticSection::processes);
    ASSERT_TRUE(entry.has_value());
    const auto found = entry->metrics.find("maxCPUHundredthPercent");
    // Turns a missing key into an empty optional, so the 0.0 case and the absent case can be told
    // apart.
    EXPECT_EQ(found == entry->metrics.end() ? std::nullopt : std::optional(found->second),
              c.stored);
    // The memory maximum comes from the other ranking and must survive an unusable CPU reading.
    EXPECT_EQ(entry->metrics.at("maxResidentBytes"), 5000);
  }
}

TEST(HistoryEntry, EmptyProcessRankingsLeaveTheThreeCounts) {
  ProcessReport report = processReport();
  report.topCPU.clear();
  report.topMemory.clear();
  const auto entry = entryOf(DashboardResult::processes(report), DiagnosticSection::processes);
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->metrics,
            (Metrics{{"sampleCount", 3}, {"observedCount", 214}, {"omittedReadCount", 0}}));

  // A negative resident size drops its metric but the entry is still made; reaching through the
  // returned optional here relies on that.
  report.topMemory = {usage(9, -1, 1.0)};
  EXPECT_FALSE(entryOf(DashboardResult::processes(report), DiagnosticSection::processes)
                   ->metrics.contains("maxResidentBytes"));
}

TEST(HistoryEntry, FileEntriesCountTheReturnedCandidates) {
  const auto entry = entryOf(DashboardResult::files(filesReport(2)), DiagnosticSection::files);
  ASSERT_TRUE(entry.has_value());
  // returnedCount is the length of the candidate list, 2, while matchingCount is copied from the
  // report.
  EXPECT_EQ(entry->metrics, (Metrics{{"visitedEntries", 812},
                                     {"omittedEntries", 0},
                                     {"matchingCount", 31},
                                     {"returnedCount", 2}}));
}

TEST(HistoryEntry, CoverageFlagsAndVerdict) {
  // Each change starts from a fresh report with full coverage, so a raised flag can come from
  // nothing but that change.
  auto processes = [](std::function<void(ProcessReport&)> change) {
    ProcessReport report = processReport();
    change(report);
    return DashboardResult::processes(report);
  };
  auto files = [](std::function<void(FileCandidatesReport&)> change) {
    FileCandidatesReport report = filesReport();
    change(report);
    return DashboardResult::files(report);
  };
  struct Case {
    const char* name;
    DashboardResult result;
    DiagnosticSection section;
    // incomplete is the widest flag: in these cases cancellation, truncation, omitted items, too
    // few samples and an unavailable status all set it. The other two flags name a particular
    // cause.
    bool incomplete, cancelled, truncated;
    // The verdict follows a fixed precedence: cancelled first, then incomplete, then attention for
    // a warning, and normal if none applies.
    const char* verdict;
  };
  const Case cases[] = {
      {"storage ok", systemResult("storage.capacity", {}), DiagnosticSection::storage, false, false,
       false, "guidance.normal"},
      {"storage warning", systemResult("storage.capacity", {}, DiagnosticStatus::warning),
       DiagnosticSection::storage, false, false, false, "guidance.attention"},
      {"memory unavailable", systemResult("memory.pressure", {}, DiagnosticStatus::unavailable),
       DiagnosticSection::memory, true, false, false, "guidance.incomplete"},
      {"three clean samples", processes([](auto&) {}), DiagnosticSection::processes, false, false,
       false, "guidance.normal"},
      {"two samples", processes([](auto& r) { r.sampleCount = 2; }), DiagnosticSection::processes,
       true, false, false, "guidance.incomplete"},
      {"an omitted read with a warning", processes([](auto& r) {
         // One omitted read is enough to make the coverage incomplete, and that outranks the
         // warning set beside it: partial data does not get the attention verdict.
         r.omittedReadCount = 1;
         r.status = DiagnosticStatus::warning;
       }),
       DiagnosticSection::processes, true, false, false, "guidance.incomplete"},
      {"truncated sampling", processes([](auto& r) { r.truncated = true; }),
       DiagnosticSection::processes, true, false, true, "guidance.incomplete"},
      {"cancelled sampling", processes([](auto& r) { r.cancelled = true; }),
       DiagnosticSection::processes, true, true, false, "guidance.cancelled"},
      {"omitted entries", files([](auto& r) { r.omittedEntries = 4; }), DiagnosticSection::files,
       true, false, false, "guidance.incomplete"},
      {"cancelled and truncated walk", files([](auto& r) {
         // With both flags set, both are stored, but the title speaks of the cancellation.
         r.cancelled = true;
         r.truncated = true;
       }),
       DiagnosticSection::files, true, true, true, "guidance.cancelled"},
      {"cancelled flag false", files([](auto& r) { r.cancelled = false; }),
       DiagnosticSection::files, false, false, false, "guidance.normal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto entry = entryOf(c.result, c.section);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->incomplete, c.incomplete);
    EXPECT_EQ(entry->cancelled, c.cancelled);
    EXPECT_EQ(entry->truncated, c.truncated);
    EXPECT_EQ(entry->titleKey(), c.verdict);
  }

  // The title reads the stored incomplete flag and does not look for an unavailable status. That
  // flag is set when the entry is made from a result, so changing the status afterwards leaves it
  // false and the verdict normal.
  HistoryEntry unavailable = storageEntry();
  unavailable.status = DiagnosticStatus::unavailable;
  EXPECT_EQ(unavailable.titleKey(), "guidance.normal");
}

TEST(HistoryEntry, ValidityRules) {
  struct Case {
    const char* name;
    std::function<void(HistoryEntry&)> change;
    bool valid;
  };
  // Each case changes one field of a valid entry, so a refusal points to a single rule. Equal
  // capture and save times are allowed, and so is an entry without metrics; a foreign key or a
  // negative value makes the whole entry invalid.
  const Case cases[] = {
      {"as built", [](HistoryEntry&) {}, true},
      {"saved at the moment of capture", [](HistoryEntry& e) { e.savedAt = e.capturedAt; }, true},
      {"saved a second before capture",
       [](HistoryEntry& e) { e.savedAt = e.capturedAt.addingSeconds(-1); }, false},
      {"no metrics", [](HistoryEntry& e) { e.metrics.clear(); }, true},
      {"another section's id", [](HistoryEntry& e) { e.diagnosticID = "memory.pressure"; }, false},
      {"capture not a number",
       [](HistoryEntry& e) { e.capturedAt = {std::numeric_limits<double>::quiet_NaN()}; }, false},
      {"save infinite",
       [](HistoryEntry& e) { e.savedAt = {std::numeric_limits<double>::infinity()}; }, false},
      {"a key of another section", [](HistoryEntry& e) { e.metrics["physicalBytes"] = 1; }, false},
      {"a negative value", [](HistoryEntry& e) { e.metrics["freeBytes"] = -1; }, false},
  };
  for (const Case& c : cases) {
    HistoryEntry entry = storageEntry();
    c.change(entry);
    EXPECT_EQ(entry.isValid(), c.valid) << c.name;
  }

  struct Limit {
    DiagnosticSection section;
    const char* key;
    std::int64_t value;
    bool valid;
  };
  // isValid applies the same limits as the conversion, but strictly: level 3, which fromResult
  // would quietly drop, makes an entry that already holds it invalid. freeBytes is refused under
  // memory although it is a proper storage key.
  const Limit limits[] = {
      {DiagnosticSection::memory, "pressureLevel", 3, false},
      {DiagnosticSection::memory, "pressureLevel", 4, true},
      {DiagnosticSection::memory, "freeBytes", 1, false},
      {DiagnosticSection::processes, "sampleCount", 3, true},
      {DiagnosticSection::processes, "sampleCount", 4, false},
      {DiagnosticSection::files, "returnedCount", 10'000, true},
      {DiagnosticSection::files, "returnedCount", 10'001, false},
  };
  for (const Limit& l : limits) {
    HistoryEntry entry = storageEntry();
    entry.section = l.section;
    // The id has to move with the section, or the entry would fail for a mismatched id before its
    // metric mattered. The metrics are replaced as a whole for the same reason, since the storage
    // keys are foreign to the other sections.
    entry.diagnosticID = std::string(HistoryEntry::sectionDiagnosticID(l.section));
    entry.metrics = {{l.key, l.value}};
    EXPECT_EQ(entry.isValid(), l.valid) << l.key << " " << l.value;
  }
}

TEST(HistoryEntry, MetricTexts) {
  const Localizer english(AppLanguage::english, {}, "US");
  const Localizer spanish(AppLanguage::spanish, {}, "ES");
  HistoryEntry entry = storageEntry();
  // The entry stays a storage entry while holding keys of other sections, so it would not be
  // valid; value looks the key up regardless. freeBytes is left out on purpose to get the text for
  // a missing metric.
  entry.metrics = {{"totalBytes", 1024},
                   {"pressureLevel", 2},
                   {"maxCPUHundredthPercent", 1250},
                   {"observedCount", 1234}};
  struct Case {
    const Localizer& localizer;
    const char* key;
    std::string text;
  };
  // 1250 hundredths become "12.50 %", with both decimals kept. The size is compared with the
  // localizer's own bytes(1024), so this test does not settle how sizes are written.
  const Case cases[] = {
      {english, "freeBytes", "Unavailable"},          {spanish, "freeBytes", "No disponible"},
      {english, "totalBytes", english.bytes(1024)},   {english, "pressureLevel", "Elevated"},
      {english, "maxCPUHundredthPercent", "12.50 %"}, {english, "observedCount", "1,234"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(entry.value(c.key, c.localizer), c.text) << c.key;
  }
  // Level 3 has a text of its own even though the conversion does not keep it and isValid refuses
  // it.
  entry.metrics["pressureLevel"] = 3;
  EXPECT_EQ(entry.value("pressureLevel", spanish), "Crítico");
}

}  // namespace
}  // namespace quarvel
