/*
 * Reads the kernel's meminfo text and reduces it to four memory figures in bytes. read() gathers
 * the text and hands it to parse(), which gives either all four figures or no value.
 */
#include "QuarvelEngine/HostMemoryFigures.h"

#include <fstream>
#include <initializer_list>
#include <limits>

#include "QuarvelSystem/MeminfoCounters.h"

namespace quarvel {
namespace {

constexpr std::size_t largestMeminfo = 1 << 20;  // the kernel's is a few kilobytes

}  // namespace

std::optional<HostMemoryFigures> HostMemoryFigures::parse(std::string_view meminfo) {
  const auto counters = MeminfoCounters::parse(meminfo);
  constexpr auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // The sum of the named counters, or no value when one is missing or the sum
  // leaves the signed range.
  auto sum = [&](std::initializer_list<std::string_view> names,
                 bool missingIsZero = false) -> std::optional<std::int64_t> {
    std::uint64_t total = 0;
    for (auto name : names) {
      const auto bytes = counters.bytes(name);
      if (!bytes) {
        if (missingIsZero) continue;
        return std::nullopt;
      }
      // The builtin catches a sum that wraps 64 bits, and the limit one that would turn negative
      // as a signed value; checking at each step keeps the final cast exact.
      if (__builtin_add_overflow(total, *bytes, &total) || total > limit) return std::nullopt;
    }
    return static_cast<std::int64_t>(total);
  };
  const auto free = sum({"MemFree"});
  const auto inactive = sum({"Inactive"});
  const auto wired = sum({"Unevictable", "SUnreclaim", "KernelStack", "PageTables"});
  // A missing Zswap line counts as zero, while a missing counter in the other sums leaves the
  // whole result without a value.
  const auto compressed = sum({"Zswap"}, true);
  if (!free || !inactive || !wired || !compressed) return std::nullopt;
  return HostMemoryFigures{*free, *inactive, *wired, *compressed};
}

std::optional<HostMemoryFigures> HostMemoryFigures::read(const std::string& procRoot) {
  std::ifstream file(procRoot + "/meminfo", std::ios::binary);
  if (!file) return std::nullopt;
  std::string text;
  char buffer[8192];
  // The last read falls short and fails, yet gcount() still holds its bytes: 10000 bytes arrive as
  // 8192, then 1808, and the next read of 0 ends the loop.
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(file.gcount()));
    // Checked after each append, so the text never grows more than one buffer past the limit.
    if (text.size() > largestMeminfo) return std::nullopt;
  }
  if (file.bad()) return std::nullopt;
  return parse(text);
}

}  // namespace quarvel
