#include "QuarvelSystem/SystemMemoryReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <limits>
#include <string_view>
#include <utility>

#include "QuarvelSystem/MeminfoCounters.h"

namespace quarvel {
namespace {

// Pressure from the kernel's stall information (/proc/pressure/memory), over
// its ten-second average so the level follows the present like the kernel's
// own level does:
//   critical: every runnable task stalled on memory ("full") 10 % of the time
//             or more - the machine is thrashing;
//   elevated: some task stalled on memory ("some") 10 % of the time or more -
//             reclaim and swapping are slowing work down;
//   normal:   below both.
constexpr double criticalFullPercent = 10.0;
constexpr double elevatedSomePercent = 10.0;

std::optional<std::uint64_t> systemPhysicalMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  std::uint64_t bytes = 0;
  if (pages <= 0 || pageSize <= 0 ||
      __builtin_mul_overflow(static_cast<std::uint64_t>(pages),
                             static_cast<std::uint64_t>(pageSize), &bytes)) {
    return std::nullopt;
  }
  return bytes;
}

// A small kernel text file, whole; empty when it cannot be read (PSI turned
// off answers the read with an error).
std::string readKernelFile(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[8192];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0) {
      text.clear();
      break;
    }
    if (count == 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
    if (text.size() > (1 << 20)) {  // not a kernel counter file
      text.clear();
      break;
    }
  }
  ::close(fd);
  return text;
}

// The line that starts with the key, without the key.
std::optional<std::string_view> lineAfter(std::string_view text, std::string_view key) {
  for (std::size_t start = 0; start < text.size();) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const auto line = text.substr(start, end - start);
    if (line.starts_with(key)) return line.substr(key.size());
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<std::int64_t> swapUsed(std::string_view meminfo) {
  const auto counters = MeminfoCounters::parse(meminfo);
  auto total = counters.bytes("SwapTotal");
  auto free = counters.bytes("SwapFree");
  if (!total || !free || *free > *total) return std::nullopt;
  const std::uint64_t used = *total - *free;
  if (used > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(used);
}

// "some avg10=1.23 avg60=..." -> 1.23
std::optional<double> tenSecondAverage(std::string_view pressure, std::string_view kind) {
  auto line = lineAfter(pressure, std::string(kind) + " avg10=");
  if (!line) return std::nullopt;
  double value = 0;
  auto [rest, error] = std::from_chars(line->data(), line->data() + line->size(), value);
  if (error != std::errc() || rest == line->data() ||
      (rest != line->data() + line->size() && *rest != ' ') || !(value >= 0 && value <= 100)) {
    return std::nullopt;
  }
  return value;
}

std::optional<MemoryPressure> pressureLevel(std::string_view pressure) {
  auto some = tenSecondAverage(pressure, "some");
  auto full = tenSecondAverage(pressure, "full");
  if (!some || !full) return std::nullopt;
  if (*full >= criticalFullPercent) return MemoryPressure::critical;
  if (*some >= elevatedSomePercent) return MemoryPressure::elevated;
  return MemoryPressure::normal;
}

}  // namespace

SystemMemoryReader::SystemMemoryReader() : SystemMemoryReader(Environment()) {}

SystemMemoryReader::SystemMemoryReader(Environment environment)
    : environment_(std::move(environment)) {
  if (!environment_.physicalMemory) environment_.physicalMemory = systemPhysicalMemory;
}

std::expected<MemorySnapshot, ReaderError> SystemMemoryReader::read() {
  auto physical = environment_.physicalMemory();
  if (!physical ||
      *physical > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return std::unexpected(ReaderError::coderInvalidValue);
  }
  MemorySnapshot snapshot;
  snapshot.physicalBytes = static_cast<std::int64_t>(*physical);
  snapshot.swapUsedBytes = swapUsed(readKernelFile(environment_.procRoot + "/meminfo"));
  snapshot.pressure = pressureLevel(readKernelFile(environment_.procRoot + "/pressure/memory"));
  return snapshot;
}

}  // namespace quarvel
