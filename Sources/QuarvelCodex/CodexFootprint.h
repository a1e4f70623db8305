#pragma once

#include <cstdint>

namespace quarvel {

// What was measured of one entry, one subtree or the whole Codex home.
struct CodexFootprint {
  std::int64_t logicalBytes = 0;    // logical sizes of the regular files counted
  std::int64_t allocatedBytes = 0;  // their allocated blocks, 512 bytes each
  std::int64_t files = 0;           // regular files counted
  std::int64_t skipped = 0;         // entries that could not be measured
  std::int64_t repeatedLinks = 0;   // files whose (device, inode) was already counted
  std::int64_t changed = 0;         // folders that changed while measured
  bool limited = false;             // a limit, a cancellation or a saturated sum left parts out

  bool operator==(const CodexFootprint&) const = default;

  // Adds a part: byte sums stop at the largest 64-bit value, and a sum that
  // stops there marks the result limited, as does a limited part.
  CodexFootprint& operator+=(const CodexFootprint& part);
};

}  // namespace quarvel
