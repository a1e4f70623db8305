/*
 * Puts two history entries in time order and decides what may be said about the pair. make is the
 * only way in: it refuses unsuitable pairs, so the other methods can read the section from
 * earlier_ alone. The permission to confirm and the computed change rest on the same tests,
 * completeness and equal capacity, so a change is never given for a pair that could not be
 * confirmed.
 */
#include "QuarvelHistory/ReadingComparison.h"

namespace quarvel {
namespace {

std::optional<std::int64_t> metric(const HistoryEntry& entry, std::string_view key) {
  const auto found = entry.metrics.find(std::string(key));
  if (found == entry.metrics.end()) return std::nullopt;
  return found->second;
}

// capacityKey and changeKey answer with the memory keys for every section but storage, so this
// test is what keeps processes and files out of the confirmation path.
bool confirmable(DiagnosticSection section) {
  return section == DiagnosticSection::storage || section == DiagnosticSection::memory;
}

}  // namespace

std::optional<ReadingComparison> ReadingComparison::make(const HistoryEntry& first,
                                                         const HistoryEntry& second) {
  if (first.id == second.id) return std::nullopt;
  // Must precede the date tests: a NaN capture time is neither equal to nor less than another, so
  // such a pair would fall through to the last return.
  if (!first.isValid() || !second.isValid()) return std::nullopt;
  if (first.section != second.section) return std::nullopt;
  if (first.diagnosticID != second.diagnosticID) return std::nullopt;
  if (first.capturedAt == second.capturedAt) return std::nullopt;
  if (first.capturedAt < second.capturedAt) return ReadingComparison(first, second);
  return ReadingComparison(second, first);
}

bool ReadingComparison::isComplete(const HistoryEntry& entry) {
  return !entry.incomplete && !entry.cancelled && !entry.truncated &&
         entry.status != DiagnosticStatus::unavailable;
}

std::string_view ReadingComparison::capacityKey(DiagnosticSection section) {
  return section == DiagnosticSection::storage ? "totalBytes" : "physicalBytes";
}

std::string_view ReadingComparison::changeKey(DiagnosticSection section) {
  return section == DiagnosticSection::storage ? "freeBytes" : "swapUsedBytes";
}

std::string_view ReadingComparison::limitationKey() const {
  // Outranks the section's own caveat: a partial processes reading reports partial, not processes.
  if (!bothComplete()) return "comparison.partial";
  switch (earlier_.section) {
    case DiagnosticSection::processes: return "comparison.processes";
    case DiagnosticSection::files: return "comparison.files";
    case DiagnosticSection::storage:
    case DiagnosticSection::memory: break;
  }
  return sameCapacity() ? "comparison.scope" : "comparison.capacity";
}

bool ReadingComparison::sameCapacity() const {
  const std::string_view key = capacityKey(earlier_.section);
  const auto before = metric(earlier_, key);
  const auto after = metric(later_, key);
  return before && after && *before > 0 && *after == *before;
}

bool ReadingComparison::canConfirmScope() const {
  return bothComplete() && confirmable(earlier_.section) && sameCapacity();
}

std::optional<std::int64_t> ReadingComparison::delta(std::string_view key,
                                                     bool scopeConfirmed) const {
  // The caller's flag is not enough alone; the pair is tested again here.
  if (!scopeConfirmed || !canConfirmScope()) return std::nullopt;
  if (key != changeKey(earlier_.section)) return std::nullopt;
  const auto before = metric(earlier_, key);
  const auto after = metric(later_, key);
  if (!before || !after) return std::nullopt;
  std::int64_t change = 0;
  // Free bytes going from 100 to 40 give -60.
  if (__builtin_sub_overflow(*after, *before, &change)) return std::nullopt;
  return change;
}

}  // namespace quarvel
