/*
 * Turns meminfo text into a map from counter name to bytes in one pass, and answers lookups from
 * that map.
 */
#include "QuarvelSystem/MeminfoCounters.h"

#include <algorithm>
#include <charconv>

namespace quarvel {

MeminfoCounters MeminfoCounters::parse(std::string_view text) {
  MeminfoCounters counters;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = line.substr(colon + 1);
    // An empty or all-blank value makes find_first_not_of return npos; min caps that at the size,
    // because remove_prefix may not go past the end.
    value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
    std::uint64_t kibibytes = 0;
    const auto [rest, error] =
        std::from_chars(value.data(), value.data() + value.size(), kibibytes);
    std::uint64_t bytes = 0;
    // What follows the digits must be exactly " kB": "1234 kB" becomes 1263616 bytes, while a bare
    // count without a unit is skipped.
    if (error != std::errc() || std::string_view(rest, value.data() + value.size()) != " kB" ||
        __builtin_mul_overflow(kibibytes, std::uint64_t{1024}, &bytes)) {
      continue;
    }
    counters.bytes_.emplace(line.substr(0, colon), bytes);
  }
  return counters;
}

std::optional<std::uint64_t> MeminfoCounters::bytes(std::string_view name) const {
  const auto found = bytes_.find(name);
  if (found == bytes_.end()) return std::nullopt;
  return found->second;
}

}  // namespace quarvel
