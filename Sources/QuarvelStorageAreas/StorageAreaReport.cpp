/*
 * Adds up a finished read's row contributions into one total, keeping "nothing measured" apart
 * from a true zero.
 */
#include "QuarvelStorageAreas/StorageAreaReport.h"

#include <algorithm>

namespace quarvel {

std::optional<std::int64_t> StorageAreaReport::observedBytes() const {
  bool measured = std::ranges::any_of(rows, [](const auto& row) { return row.bytes.has_value(); });
  bool completeLocation = std::ranges::any_of(
      locations, [](const auto& location) { return location.state == StorageReadState::complete; });
  // A complete location that yielded no rows still gives a total of 0, not an absent one.
  if (!measured && !completeLocation) return std::nullopt;
  std::int64_t total = 0;
  for (const auto& row : rows) {
    if (!row.contributionBytes) continue;
    if (__builtin_add_overflow(total, *row.contributionBytes, &total)) return std::nullopt;
  }
  return total;
}

}  // namespace quarvel
