#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "QuarvelHistory/HistoryEntry.h"

namespace quarvel {

// Two saved readings of the same kind in time order, the caveat the pair must
// carry, and the one change that may be computed from them: only when both
// readings are complete, report the same positive capacity, and the user has
// confirmed that they measure the same volume or machine. A missing value is
// never taken as zero.
class ReadingComparison {
 public:
  // No comparison for the same reading twice, an invalid entry, different
  // sections or diagnostic ids, or equal capture times. Either order works.
  static std::optional<ReadingComparison> make(const HistoryEntry& first,
                                               const HistoryEntry& second);

  const HistoryEntry& earlier() const { return earlier_; }
  const HistoryEntry& later() const { return later_; }

  // "comparison.partial", "comparison.processes", "comparison.files",
  // "comparison.scope" or "comparison.capacity".
  std::string_view limitationKey() const;
  // Whether the user may be asked to confirm the same volume (storage) or the
  // same machine (memory).
  bool canConfirmScope() const;
  // The later value minus the earlier one, only for the section's change key
  // once the scope is confirmed; none when a value is missing or the
  // subtraction overflows.
  std::optional<std::int64_t> delta(std::string_view key, bool scopeConfirmed) const;

  // Complete: not incomplete, cancelled or truncated, and not unavailable.
  static bool isComplete(const HistoryEntry& entry);
  // "totalBytes" for storage, "physicalBytes" otherwise.
  static std::string_view capacityKey(DiagnosticSection section);
  // "freeBytes" for storage, "swapUsedBytes" otherwise.
  static std::string_view changeKey(DiagnosticSection section);

 private:
  ReadingComparison(HistoryEntry earlier, HistoryEntry later)
      : earlier_(std::move(earlier)), later_(std::move(later)) {}

  bool bothComplete() const { return isComplete(earlier_) && isComplete(later_); }
  bool sameCapacity() const;

  HistoryEntry earlier_;
  HistoryEntry later_;
};

}  // namespace quarvel
