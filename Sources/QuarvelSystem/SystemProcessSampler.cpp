/*
 * Builds a snapshot of the current user's processes by listing the numeric entries of procRoot and
 * then reading the stat line of each through the same directory descriptor. The listing is cut to
 * the lowest ids and sorted, and the sampling loop follows that order, turning clock ticks into
 * nanoseconds and pages into bytes. A process that cannot be read or parsed only adds to the
 * omitted count; the sample as a whole fails just for unusable units or an unreadable or empty
 * process table. Cancellation and the time budget are checked before each process and end the loop
 * early, keeping what was gathered.
 */
#include "QuarvelSystem/SystemProcessSampler.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "QuarvelSystem/FileDescriptor.h"

namespace quarvel {
namespace {

// A directory name that is a process id: decimal digits only, 1 to 2^31-1.
std::optional<std::int32_t> pidFromName(const char* name) {
  std::int32_t pid = 0;
  const char* end = name + std::strlen(name);
  // from_chars alone would accept "-5" and "007"; the test of the first character keeps out signs
  // and leading zeros.
  if (name == end || *name < '1' || *name > '9') return std::nullopt;
  auto [rest, error] = std::from_chars(name, end, pid);
  // "12a" stops short of the end, and 2147483648 is reported as out of range.
  if (error != std::errc() || rest != end || pid <= 0) return std::nullopt;
  return pid;
}

struct ProcessIDs {
  std::vector<std::int32_t> ids;
  bool full = false;  // the table may hold more processes than were kept
};

// Keeps the lowest ids, at most the sampler's limit, with one allocation.
// The real /proc lists ids in ascending order, so these are its first ones.
std::optional<ProcessIDs> listProcessIDs(int procfd) {
  ProcessIDs result;
  result.ids.reserve(SystemProcessSampler::maximumProcesses);
  std::size_t listed = 0;
  // The records are read in place as dirent64, so the buffer needs that type's alignment.
  alignas(dirent64) char buffer[32768];
  for (;;) {
    const ssize_t length = ::getdents64(procfd, buffer, sizeof buffer);
    if (length < 0) return std::nullopt;
    if (length == 0) break;
    for (ssize_t offset = 0; offset < length;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
      // Records vary in length. The offset moves on before the checks, so that `continue` cannot
      // meet the same record again.
      offset += entry->d_reclen;
      auto pid = pidFromName(entry->d_name);
      if (!pid) continue;
      ++listed;
      auto& ids = result.ids;
      if (ids.size() < SystemProcessSampler::maximumProcesses) {
        ids.push_back(*pid);
        // The heap is built once, when the limit is reached; from then on front() is the largest
        // id kept.
        if (ids.size() == SystemProcessSampler::maximumProcesses) std::ranges::make_heap(ids);
      } else if (*pid < ids.front()) {
        // The largest id moves to the back and is overwritten. With a limit of 3 and 5, 9, 7 kept,
        // meeting 4 drops 9 and leaves 4, 5, 7.
        std::ranges::pop_heap(ids);
        ids.back() = *pid;
        std::ranges::push_heap(ids);
      }
    }
  }
  // Counts ids met, not ids kept, so a table of exactly maximumProcesses entries already counts as
  // full.
  result.full = listed >= SystemProcessSampler::maximumProcesses;
  // unique removes only neighbouring duplicates, so the sort has to come first.
  std::ranges::sort(result.ids);
  auto duplicates = std::ranges::unique(result.ids);
  result.ids.erase(duplicates.begin(), duplicates.end());
  return result;
}

// The fields of one /proc/<pid>/stat line that a sample needs.
struct StatFields {
  // A view into the line given to parseStat, valid only while that buffer is unchanged.
  std::string_view name;
  std::uint64_t userTicks = 0;
  std::uint64_t systemTicks = 0;
  std::uint64_t startTicks = 0;  // since boot
  std::uint64_t residentPages = 0;
};

bool parseUnsigned(std::string_view text, std::uint64_t& value) {
  auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole token must be digits: an empty one, "12x" and "-1" all fail.
  return error == std::errc() && rest == text.data() + text.size();
}

// "pid (name) state ppid ...": the name is whatever the process chose, spaces
// and parentheses included, so the fixed fields are counted from the last ")".
std::optional<StatFields> parseStat(std::string_view line, std::int32_t pid) {
  const auto open = line.find(" (");
  const auto close = line.rfind(')');
  // The last test keeps the name's length from wrapping below zero when the last ")" comes before
  // the name would start. An empty name, "()", still passes.
  if (open == std::string_view::npos || close == std::string_view::npos || close < open + 2) {
    return std::nullopt;
  }
  std::int32_t statedPid = 0;
  auto [rest, error] = std::from_chars(line.data(), line.data() + open, statedPid);
  // The line must state the same id as the directory it was read from.
  if (error != std::errc() || rest != line.data() + open || statedPid != pid) return std::nullopt;

  StatFields fields;
  // For "7 (a) b) S 1", open is 1 and close is 7, so the name is the 4 bytes from index 3: "a) b".
  fields.name = line.substr(open + 2, close - open - 2);
  // Fields after the name, counted from 0 (the state, the third field).
  constexpr int userField = 11, systemField = 12, startField = 19, residentField = 21;
  std::string_view remaining = line.substr(close + 1);
  int field = -1;
  while (field < residentField) {
    // Each field must follow exactly one space, so a line that ends before the resident field is
    // refused here.
    if (remaining.empty() || remaining.front() != ' ') return std::nullopt;
    remaining.remove_prefix(1);
    const auto end = std::min(remaining.find_first_of(" \n"), remaining.size());
    const std::string_view token = remaining.substr(0, end);
    remaining.remove_prefix(end);
    ++field;
    std::uint64_t* target = field == userField       ? &fields.userTicks
                            : field == systemField   ? &fields.systemTicks
                            : field == startField    ? &fields.startTicks
                            : field == residentField ? &fields.residentPages
                                                     : nullptr;
    // Only the four wanted fields must be numbers; the others, such as the state letter, are
    // passed over unchecked.
    if (target && !parseUnsigned(token, *target)) return std::nullopt;
  }
  return fields;
}

// The lead byte sets the sequence's length and the smallest scalar that length may carry. Bytes C3
// A9 give 3, then (3 << 6) | 0x29 = 0xE9, which is above the minimum of 0x80 and valid.
bool isValidUTF8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t scalar = 0, minimum = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, scalar = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, scalar = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, scalar = lead & 0x07, minimum = 0x10000;
    } else {
      return false;
    }
    // A name cut off in the middle of a character ends up here.
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      scalar = (scalar << 6) | (next & 0x3F);
    }
    // Refuses overlong forms (C0 80 gives 0, below 0x80), values past the Unicode range and
    // surrogates.
    if (scalar < minimum || scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

// The bytes before the first zero byte, when they are UTF-8.
std::optional<std::string> decodeName(std::string_view raw) {
  raw = raw.substr(0, raw.find('\0'));
  if (!isValidUTF8(raw)) return std::nullopt;
  return std::string(raw);
}

// Start seconds and microseconds, unpadded, joined by ":".
std::string identityOf(std::uint64_t startTicks, std::uint64_t ticksPerSecond) {
  // At 100 ticks per second, 12305 ticks give 123 seconds and a remainder of 5, so 50000
  // microseconds: "123:50000". Taking the remainder before multiplying keeps the product small.
  std::string identity = std::to_string(startTicks / ticksPerSecond);
  identity += ':';
  identity += std::to_string((startTicks % ticksPerSecond) * 1'000'000 / ticksPerSecond);
  return identity;
}

// Reads a small proc file whole into the buffer; false when it cannot be read.
bool readSmallFile(int dirfd, const char* path, char* buffer, std::size_t capacity,
                   std::size_t& length) {
  FileDescriptor fd(::openat(dirfd, path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) return false;
  length = 0;
  while (length < capacity) {
    const ssize_t count = ::read(fd.get(), buffer + length, capacity - length);
    if (count < 0) return false;
    if (count == 0) break;
    length += static_cast<std::size_t>(count);
    if (buffer[length - 1] == '\n') break;  // proc hands a stat line over in one read
  }
  return length < capacity;  // a line that fills the buffer is not one the kernel writes
}

}  // namespace

SystemProcessSampler::SystemProcessSampler(DiagnosticCancellation& cancellation,
                                           bool includeShortNames)
    : SystemProcessSampler(cancellation, includeShortNames, Environment()) {}

SystemProcessSampler::SystemProcessSampler(DiagnosticCancellation& cancellation,
                                           bool includeShortNames, Environment environment)
    : cancellation_(cancellation),
      includeShortNames_(includeShortNames),
      environment_(std::move(environment)) {
  // Empty settings are filled in once here; the sleep function may stay empty, since pause()
  // chooses its own fallback.
  if (!environment_.clock) environment_.clock = systemMonotonicClock();
  if (environment_.ticksPerSecond == 0) environment_.ticksPerSecond = ::sysconf(_SC_CLK_TCK);
  if (environment_.pageSize == 0) environment_.pageSize = ::sysconf(_SC_PAGESIZE);
}

void SystemProcessSampler::pause() {
  if (environment_.sleep) {
    environment_.sleep();
  } else {
    cancellation_.wait(1.0);
  }
}

std::expected<ProcessSnapshot, ReaderError> SystemProcessSampler::sample() {
  ProcessSnapshot snapshot;
  if (cancellation_.isCancelled()) {
    snapshot.cancelled = true;
    return snapshot;
  }
  // sysconf answers -1 when it cannot tell. The check must precede the casts, which would turn -1
  // into a huge number, and the divisions by ticksPerSecond.
  if (environment_.ticksPerSecond <= 0 || environment_.pageSize <= 0) {
    return std::unexpected(ReaderError::featureUnsupported);
  }
  const auto ticksPerSecond = static_cast<std::uint64_t>(environment_.ticksPerSecond);
  const auto pageSize = static_cast<std::uint64_t>(environment_.pageSize);

  FileDescriptor procfd(::open(environment_.procRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (procfd.get() < 0) return std::unexpected(ReaderError::fileReadNoPermission);
  auto listing = listProcessIDs(procfd.get());
  if (!listing || listing->ids.empty()) return std::unexpected(ReaderError::fileReadNoPermission);
  const auto& ids = listing->ids;

  // The budget runs from here, so the time spent on the listing does not count towards it.
  const auto start = environment_.clock();
  const std::chrono::duration<double> budget(budgetSeconds);
  const uid_t user = ::geteuid();
  snapshot.observations.reserve(ids.size());
  char path[32];
  char line[4096];
  for (std::size_t index = 0; index < ids.size(); ++index) {
    // Ids left over after cancellation are not added to the omitted count; only the cancelled flag
    // tells of them.
    if (cancellation_.isCancelled()) break;
    if (environment_.clock() - start > budget) {
      // Stopping at index 200 of 500 ids counts the remaining 300 as omitted, the current one
      // included.
      snapshot.omittedCount += static_cast<std::int64_t>(ids.size() - index);
      snapshot.truncated = true;
      break;
    }
    const std::int32_t pid = ids[index];
    // An id has at most 10 digits, and the 8 bytes held back leave room for "/stat" and its zero
    // byte.
    char* end = std::to_chars(path, path + sizeof path - 8, pid).ptr;
    *end = '\0';

    // The owner of /proc/<pid> is the process's effective user.
    struct stat status;
    if (::fstatat(procfd.get(), path, &status, 0) != 0 || status.st_uid != user) {
      ++snapshot.omittedCount;
      continue;
    }
    // sizeof counts the terminating zero, so this overwrites the earlier one and path becomes,
    // say, "1234/stat".
    std::memcpy(end, "/stat", sizeof "/stat");
    std::size_t length = 0;
    if (!readSmallFile(procfd.get(), path, line, sizeof line, length)) {
      ++snapshot.omittedCount;
      continue;
    }
    auto fields = parseStat(std::string_view(line, length), pid);
    std::int64_t residentBytes = 0;
    // The product must also fit the signed result: 2500 pages of 4096 bytes give 10240000.
    if (!fields || __builtin_mul_overflow(fields->residentPages, pageSize, &residentBytes)) {
      ++snapshot.omittedCount;
      continue;
    }
    // Taken per process, right after its stat line was read, because the loop may run for seconds
    // and one shared time would not match every reading.
    const double timestamp =
        std::chrono::duration<double>(environment_.clock().time_since_epoch()).count();
    // 250 user and 50 system ticks at 100 per second give 3e9 nanoseconds. Adding as doubles
    // avoids integer wrap-around.
    const double cpuNanoseconds =
        (static_cast<double>(fields->userTicks) + static_cast<double>(fields->systemTicks)) * 1e9 /
        static_cast<double>(ticksPerSecond);
    snapshot.observations.emplace_back(
        pid, identityOf(fields->startTicks, ticksPerSecond), cpuNanoseconds, residentBytes,
        timestamp, includeShortNames_ ? decodeName(fields->name) : std::nullopt);
  }
  snapshot.truncated = snapshot.truncated || listing->full;
  // Asked again after the loop, so a cancellation during the last process is reported too.
  snapshot.cancelled = cancellation_.isCancelled();
  return snapshot;
}

}  // namespace quarvel
