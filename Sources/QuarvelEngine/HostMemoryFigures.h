#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarvel {

// The kernel's page counters that the memory reading adds to its report, read
// from /proc/meminfo. macOS names them by its own VM statistics; Linux has no
// exact match for two of them, so the closest counters stand in:
//   free        MemFree
//   inactive    Inactive (anonymous and file pages the kernel may reclaim next)
//   wired       memory that is never paged out or reclaimed: Unevictable (which
//               holds the mlocked pages) + SUnreclaim + KernelStack + PageTables,
//               the user's locked pages plus the kernel's own, as on macOS
//   compressed  Zswap, the memory the compressed swap cache occupies; 0 on a
//               kernel without that counter, which has no such cache
struct HostMemoryFigures {
  std::int64_t freeBytes = 0;
  std::int64_t inactiveBytes = 0;
  std::int64_t wiredBytes = 0;
  std::int64_t compressedBytes = 0;

  bool operator==(const HostMemoryFigures&) const = default;

  // No value when a required counter is missing, malformed or out of range:
  // the figures are then left out of the report rather than guessed.
  static std::optional<HostMemoryFigures> parse(std::string_view meminfo);
  static std::optional<HostMemoryFigures> read(const std::string& procRoot);
};

}  // namespace quarvel
