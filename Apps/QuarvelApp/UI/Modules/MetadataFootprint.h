#pragma once

#include <cstdint>

namespace quarvel {

// What a bounded measurement of one location found: sizes and counts only,
// never names or contents.
struct MetadataFootprint {
  std::int64_t logicalBytes = 0;  // logical sizes of the regular files counted
  std::int64_t files = 0;         // regular files counted
  std::int64_t skipped = 0;       // entries passed over: links, other devices, unreadable
  bool limited = false;           // stopped before covering everything

  bool operator==(const MetadataFootprint&) const = default;
};

}  // namespace quarvel
