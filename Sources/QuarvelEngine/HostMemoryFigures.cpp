#include "QuarvelEngine/HostMemoryFigures.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <map>

namespace quarvel {
namespace {

constexpr std::size_t largestMeminfo = 1 << 20;  // the kernel's is a few kilobytes

// "Name:   1234 kB" lines by name, in bytes; lines of another shape are skipped.
std::map<std::string_view, std::uint64_t> counters(std::string_view text) {
  std::map<std::string_view, std::uint64_t> found;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = line.substr(colon + 1);
    value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
    std::uint64_t kibibytes = 0;
    const auto [rest, error] =
        std::from_chars(value.data(), value.data() + value.size(), kibibytes);
    std::uint64_t bytes = 0;
    if (error != std::errc() || std::string_view(rest, value.data() + value.size()) != " kB" ||
        __builtin_mul_overflow(kibibytes, std::uint64_t{1024}, &bytes)) {
      continue;
    }
    found.emplace(line.substr(0, colon), bytes);
  }
  return found;
}

}  // namespace

std::optional<HostMemoryFigures> HostMemoryFigures::parse(std::string_view meminfo) {
  const auto values = counters(meminfo);
  constexpr auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // The sum of the named counters, or no value when one is missing or the sum
  // leaves the signed range.
  auto sum = [&](std::initializer_list<std::string_view> names,
                 bool missingIsZero = false) -> std::optional<std::int64_t> {
    std::uint64_t total = 0;
    for (auto name : names) {
      const auto found = values.find(name);
      if (found == values.end()) {
        if (missingIsZero) continue;
        return std::nullopt;
      }
      if (__builtin_add_overflow(total, found->second, &total) || total > limit)
        return std::nullopt;
    }
    return static_cast<std::int64_t>(total);
  };
  const auto free = sum({"MemFree"});
  const auto inactive = sum({"Inactive"});
  const auto wired = sum({"Unevictable", "SUnreclaim", "KernelStack", "PageTables"});
  const auto compressed = sum({"Zswap"}, true);
  if (!free || !inactive || !wired || !compressed) return std::nullopt;
  return HostMemoryFigures{*free, *inactive, *wired, *compressed};
}

std::optional<HostMemoryFigures> HostMemoryFigures::read(const std::string& procRoot) {
  std::ifstream file(procRoot + "/meminfo", std::ios::binary);
  if (!file) return std::nullopt;
  std::string text;
  char buffer[8192];
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(file.gcount()));
    if (text.size() > largestMeminfo) return std::nullopt;
  }
  if (file.bad()) return std::nullopt;
  return parse(text);
}

}  // namespace quarvel
