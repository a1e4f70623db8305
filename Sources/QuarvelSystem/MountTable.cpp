/*
 * Reads the kernel's mount listing into records and finds the record a folder belongs to.
 * parseMountTable cuts the text into lines, and parseLine splits each one at its spaces before
 * undoing the escapes, so an escaped space cannot break a field in two. mountOfFolder then
 * searches the finished vector and returns a pointer into it, so that vector must outlive the
 * pointer and stay unchanged while it is in use.
 */
#include "QuarvelSystem/MountTable.h"

#include <sys/sysmacros.h>

#include <algorithm>
#include <charconv>

namespace quarvel {
namespace {

// Two spaces in a row yield an empty field rather than being merged, so each field keeps its
// position. An empty line gives one empty field.
std::vector<std::string_view> fieldsOf(std::string_view line) {
  std::vector<std::string_view> fields;
  while (true) {
    const auto space = line.find(' ');
    fields.push_back(line.substr(0, space));
    if (space == std::string_view::npos) return fields;
    line.remove_prefix(space + 1);
  }
}

// The kernel writes space, tab, newline and backslash as three octal digits.
std::optional<std::string> unescaped(std::string_view field) {
  std::string text;
  text.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      text.push_back(field[i]);
      continue;
    }
    unsigned value = 0;
    // Each digit shifts the value by three bits: "\040" gives 0, then 4, then 4 * 8 + 0 = 32, a
    // space.
    for (std::size_t k = 1; k <= 3; ++k) {
      if (i + k >= field.size()) return std::nullopt;
      const char digit = field[i + k];
      if (digit < '0' || digit > '7') return std::nullopt;
      value = value * 8 + static_cast<unsigned>(digit - '0');
    }
    // Three octal digits reach 511, so "\400" and above do not fit in one byte.
    if (value > 0xFF) return std::nullopt;
    text.push_back(static_cast<char>(value));
    i += 3;
  }
  return text;
}

std::vector<std::string> optionsOf(std::string_view field) {
  std::vector<std::string> options;
  while (!field.empty()) {
    const auto comma = field.find(',');
    options.emplace_back(field.substr(0, comma));
    if (comma == std::string_view::npos) break;
    field.remove_prefix(comma + 1);
  }
  return options;
}

// The text must be a number from end to end: "8x" stops early and fails, as do a sign, an empty
// text and a value too large for the type.
bool number(std::string_view text, unsigned int& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

std::optional<MountRecord> parseLine(std::string_view line) {
  const auto fields = fieldsOf(line);
  // id, parent, device, root, mount point, options, optional fields, "-",
  // type, source, super options.
  const auto separator = std::find(fields.begin() + std::min<std::size_t>(6, fields.size()),
                                   fields.end(), std::string_view("-"));
  // The search starts after the six fixed fields, so a "-" among those is not taken for the
  // separator; min keeps the start within a shorter line. Four entries must remain from the
  // separator on: itself, type, source and super options.
  if (fields.size() < 10 || separator == fields.end() || fields.end() - separator != 4) {
    return std::nullopt;
  }
  MountRecord record;
  const std::string_view device = fields[2];
  const auto colon = device.find(':');
  if (colon == std::string_view::npos || !number(device.substr(0, colon), record.major) ||
      !number(device.substr(colon + 1), record.minor)) {
    return std::nullopt;
  }
  auto mountPoint = unescaped(fields[4]);
  auto type = unescaped(separator[1]);
  auto source = unescaped(separator[2]);
  // The mount point must be absolute, as covers compares it with absolute paths. An empty source
  // is accepted, an empty type is not.
  if (!mountPoint || !mountPoint->starts_with('/') || !type || type->empty() || !source) {
    return std::nullopt;
  }
  record.mountPoint = std::move(*mountPoint);
  record.options = optionsOf(fields[5]);
  record.type = std::move(*type);
  record.source = std::move(*source);
  record.superOptions = optionsOf(separator[3]);
  return record;
}

// The prefix must end at a slash or at the end of the path: "/home" covers "/home" and "/home/a"
// but not "/homes". The root needs its own case because its slash is already the separator.
bool covers(std::string_view mountPoint, std::string_view path) {
  if (mountPoint == "/") return path.starts_with('/');
  return path.starts_with(mountPoint) &&
         (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

}  // namespace

bool MountRecord::readOnly() const {
  const auto hasRo = [](const std::vector<std::string>& list) {
    return std::find(list.begin(), list.end(), "ro") != list.end();
  };
  return hasRo(options) || hasRo(superOptions);
}

std::optional<std::vector<MountRecord>> parseMountTable(std::string_view text) {
  std::vector<MountRecord> mounts;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty()) continue;
    auto record = parseLine(line);
    if (!record) return std::nullopt;
    mounts.push_back(std::move(*record));
  }
  return mounts;
}

const MountRecord* mountOfFolder(const std::vector<MountRecord>& mounts, dev_t device,
                                 std::string_view path) {
  const auto longestCovering = [&](bool sameDevice) {
    const MountRecord* best = nullptr;
    for (const auto& mount : mounts) {
      if (sameDevice && (mount.major != ::major(device) || mount.minor != ::minor(device))) {
        continue;
      }
      if (covers(mount.mountPoint, path) &&
          (best == nullptr || mount.mountPoint.size() >= best->mountPoint.size())) {
        best = &mount;
      }
    }
    return best;
  };
  // The rule is chosen by whether the device is listed, not by whether a covering mount was found.
  // A listed device with no covering mount point therefore gives null without trying the fallback.
  const bool deviceListed = std::any_of(mounts.begin(), mounts.end(), [&](const auto& mount) {
    return mount.major == ::major(device) && mount.minor == ::minor(device);
  });
  if (deviceListed) return longestCovering(true);
  const MountRecord* fallback = longestCovering(false);
  // Only the type of the longest match counts: an ext4 mount at "/data/a" hides a btrfs at "/data"
  // for paths below "/data/a".
  return fallback != nullptr && fallback->type == "btrfs" ? fallback : nullptr;
}

}  // namespace quarvel
