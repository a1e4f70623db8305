/*
 * Checks how two stored readings become a comparison, and when that yields a number. make() takes
 * two entries in either order and gives a value just for two valid readings of one kind with
 * different ids and capture times, held earlier one first. From that pair come a limitation key,
 * whether the scope can be confirmed, and delta(), which is later minus earlier for the one metric
 * of a section that may change. delta() needs both a confirmation from the caller and a pair whose
 * scope allows it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "QuarvelHistory/ReadingComparison.h"

namespace quarvel {
namespace {

using Metrics = HistoryEntry::Metrics;

// The cast keeps 8 bits, so n has to stay within 0 to 255 for ids to be distinct.
Uuid idOf(int n) {
  Uuid::Bytes bytes{};
  bytes[15] = static_cast<std::uint8_t>(n);
  return Uuid(bytes);
}

// Takes the diagnostic ID from the section and saves ten seconds after the capture, so these
// fields agree unless a case changes them.
HistoryEntry entry(int n, DiagnosticSection section, double capturedAt, Metrics metrics,
                   DiagnosticStatus status = DiagnosticStatus::ok) {
  HistoryEntry made;
  made.id = idOf(n);
  made.capturedAt = ReferenceDate{capturedAt};
  made.savedAt = ReferenceDate{capturedAt + 10};
  made.section = section;
  made.diagnosticID = std::string(HistoryEntry::sectionDiagnosticID(section));
  made.status = status;
  made.metrics = std::move(metrics);
  return made;
}

HistoryEntry storage(int n, double at, std::int64_t total, std::int64_t free,
                     DiagnosticStatus status = DiagnosticStatus::ok) {
  return entry(n, DiagnosticSection::storage, at, {{"totalBytes", total}, {"freeBytes", free}},
               status);
}

HistoryEntry memory(int n, double at, Metrics metrics) {
  return entry(n, DiagnosticSection::memory, at, std::move(metrics));
}

// Changes its own by-value copy, so the entry passed in stays as it was for the other cases.
HistoryEntry with(HistoryEntry entry, const std::function<void(HistoryEntry&)>& change) {
  change(entry);
  return entry;
}

TEST(ReadingComparison, RefusesPairsThatAreNotTwoReadingsOfOneKind) {
  const HistoryEntry a = storage(1, 100, 1000, 400);
  struct Case {
    const char* name;
    HistoryEntry first;
    HistoryEntry second;
  };
  // a together with storage(2, 200, 1000, 300) is an acceptable pair; several rows spoil it in one
  // respect. An equal id is refused even when values and times differ, and equal capture times are
  // refused because neither reading would be the earlier one.
  const Case cases[] = {
      {"same reading twice", a, a},
      {"same id, other values", a, storage(1, 200, 1000, 300)},
      {"first invalid", with(a, [](HistoryEntry& e) { e.metrics["freeBytes"] = -1; }),
       storage(2, 200, 1000, 300)},
      {"second invalid", a,
       with(storage(2, 200, 1000, 300),
            [](HistoryEntry& e) { e.savedAt = e.capturedAt.addingSeconds(-1); })},
      {"different sections", a, memory(2, 200, {{"physicalBytes", 1000}})},
      {"different diagnostic ids", a,
       with(storage(2, 200, 1000, 300),
            [](HistoryEntry& e) { e.diagnosticID = "memory.pressure"; })},
      {"equal capture times", a, storage(2, 100, 1000, 300)},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    EXPECT_FALSE(ReadingComparison::make(item.first, item.second).has_value());
  }
}

TEST(ReadingComparison, PutsTheReadingsInCaptureOrderWhateverTheArgumentOrder) {
  // The newer reading has the lower id, so ordering by id would fail here, and the loop passes the
  // pair both ways round. The change stays 350 - 400 = -50 each time.
  const HistoryEntry older = storage(7, 100, 1000, 400);
  const HistoryEntry newer = storage(3, 190, 1000, 350);
  for (const auto& [first, second] : {std::pair{older, newer}, std::pair{newer, older}}) {
    const auto comparison = ReadingComparison::make(first, second);
    ASSERT_TRUE(comparison.has_value());
    EXPECT_EQ(comparison->earlier(), older);
    EXPECT_EQ(comparison->later(), newer);
    EXPECT_EQ(comparison->delta("freeBytes", true), -50);
  }
}

TEST(ReadingComparison, ChoosesTheCaveatAndWhetherTheScopeCanBeConfirmed) {
  const auto truncated = [](HistoryEntry& e) { e.truncated = true; };
  const auto cancelled = [](HistoryEntry& e) { e.cancelled = true; };
  const auto incomplete = [](HistoryEntry& e) { e.incomplete = true; };
  struct Case {
    const char* name;
    HistoryEntry earlier;
    HistoryEntry later;
    std::string_view key;
    bool confirmable;
  };
  // A partial reading on either side takes precedence: truncated, cancelled, incomplete or
  // unavailable gives comparison.partial, even for processes, which otherwise have a key of their
  // own. A warning status does not count as partial. Storage and memory then need equal capacity;
  // zero storage capacity on both sides or a missing physical memory value counts as a capacity
  // mismatch. Just the rows with comparison.scope can be confirmed.
  const Case cases[] = {
      {"storage, equal capacity", storage(1, 100, 1000, 400), storage(2, 200, 1000, 300),
       "comparison.scope", true},
      {"storage, low space warnings are complete",
       storage(1, 100, 1000, 10, DiagnosticStatus::warning),
       storage(2, 200, 1000, 5, DiagnosticStatus::warning), "comparison.scope", true},
      {"storage, capacity changed", storage(1, 100, 1000, 400), storage(2, 200, 2000, 300),
       "comparison.capacity", false},
      {"storage, zero capacity on both", storage(1, 100, 0, 0), storage(2, 200, 0, 0),
       "comparison.capacity", false},
      {"storage, earlier truncated with equal capacity",
       with(storage(1, 100, 1000, 400), truncated), storage(2, 200, 1000, 300),
       "comparison.partial", false},
      {"storage, later cancelled", storage(1, 100, 1000, 400),
       with(storage(2, 200, 1000, 300), cancelled), "comparison.partial", false},
      {"storage, later incomplete", storage(1, 100, 1000, 400),
       with(storage(2, 200, 1000, 300), incomplete), "comparison.partial", false},
      {"storage, earlier unavailable", storage(1, 100, 1000, 400, DiagnosticStatus::unavailable),
       storage(2, 200, 1000, 300), "comparison.partial", false},
      {"memory, equal physical memory", memory(1, 100, {{"physicalBytes", 8}}),
       memory(2, 200, {{"physicalBytes", 8}}), "comparison.scope", true},
      {"memory, different physical memory", memory(1, 100, {{"physicalBytes", 8}}),
       memory(2, 200, {{"physicalBytes", 16}}), "comparison.capacity", false},
      {"memory, physical memory missing later", memory(1, 100, {{"physicalBytes", 8}}),
       memory(2, 200, {{"swapUsedBytes", 0}}), "comparison.capacity", false},
      {"processes", entry(1, DiagnosticSection::processes, 100, {{"sampleCount", 3}}),
       entry(2, DiagnosticSection::processes, 200, {{"sampleCount", 3}}), "comparison.processes",
       false},
      {"processes, one truncated",
       entry(1, DiagnosticSection::processes, 100, {{"sampleCount", 3}}),
       with(entry(2, DiagnosticSection::processes, 200, {{"sampleCount", 3}}), truncated),
       "comparison.partial", false},
      {"files", entry(1, DiagnosticSection::files, 100, {{"visitedEntries", 5}}),
       entry(2, DiagnosticSection::files, 200, {{"visitedEntries", 9}}), "comparison.files", false},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    const auto comparison = ReadingComparison::make(item.earlier, item.later);
    // Guards the dereferences below. ASSERT leaves the whole test, so rows after a failing one do
    // not run.
    ASSERT_TRUE(comparison.has_value());
    EXPECT_EQ(comparison->limitationKey(), item.key);
    EXPECT_EQ(comparison->canConfirmScope(), item.confirmable);
  }
}

TEST(ReadingComparison, ComputesOnlyTheSectionsChangeAfterConfirmation) {
  // The dereference does not check for a value, so each pair built here has to be one that make()
  // accepts. The results are named objects because the cases hold references to them.
  const auto storagePair =
      *ReadingComparison::make(storage(1, 100, 1000, 400), storage(2, 190, 1000, 250));
  const auto grown =
      *ReadingComparison::make(storage(1, 100, 1000, 400), storage(2, 190, 1000, 700));
  const auto unchanged =
      *ReadingComparison::make(storage(1, 100, 1000, 400), storage(2, 190, 1000, 400));
  // pressureLevel goes from 1 to 4, so its nullopt below comes from the rule and not from equal
  // values.
  const auto memoryPair = *ReadingComparison::make(
      memory(1, 100, {{"physicalBytes", 8}, {"swapUsedBytes", 2}, {"pressureLevel", 1}}),
      memory(2, 200, {{"physicalBytes", 8}, {"swapUsedBytes", 5}, {"pressureLevel", 4}}));
  const auto swapMissing =
      *ReadingComparison::make(memory(1, 100, {{"physicalBytes", 8}}),
                               memory(2, 200, {{"physicalBytes", 8}, {"swapUsedBytes", 5}}));
  // Total capacity doubles, so even the confirmation passed in the table yields no change for free
  // space.
  const auto capacityChanged =
      *ReadingComparison::make(storage(1, 100, 1000, 400), storage(2, 190, 2000, 250));
  // observedCount differs by 4, yet neither key tried below gives a change for processes.
  const auto processes = *ReadingComparison::make(
      entry(1, DiagnosticSection::processes, 100, {{"sampleCount", 3}, {"observedCount", 5}}),
      entry(2, DiagnosticSection::processes, 200, {{"sampleCount", 3}, {"observedCount", 9}}));
  struct Case {
    const char* name;
    const ReadingComparison& comparison;
    std::string_view key;
    bool confirmed;
    std::optional<std::int64_t> change;
  };
  // 0 means a known lack of change and nullopt means that no change can be given: unchanged free
  // space is 400 - 400 = 0, while swap missing on one side gives nullopt and not 5. Otherwise the
  // sign follows time: 250 - 400 = -150 when space shrank, 700 - 400 = 300 when it grew.
  const Case cases[] = {
      {"free space, unconfirmed", storagePair, "freeBytes", false, std::nullopt},
      {"free space shrank", storagePair, "freeBytes", true, -150},
      {"free space grew", grown, "freeBytes", true, 300},
      {"free space unchanged", unchanged, "freeBytes", true, 0},
      {"capacity never changes", storagePair, "totalBytes", true, std::nullopt},
      {"swap used", memoryPair, "swapUsedBytes", true, 3},
      {"memory status never changes", memoryPair, "pressureLevel", true, std::nullopt},
      {"physical memory never changes", memoryPair, "physicalBytes", true, std::nullopt},
      {"a missing value is not zero", swapMissing, "swapUsedBytes", true, std::nullopt},
      {"capacity changed", capacityChanged, "freeBytes", true, std::nullopt},
      {"processes", processes, "observedCount", true, std::nullopt},
      {"processes, the memory change key", processes, "swapUsedBytes", true, std::nullopt},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    EXPECT_EQ(item.comparison.delta(item.key, item.confirmed), item.change);
  }
}

}  // namespace
}  // namespace quarvel
