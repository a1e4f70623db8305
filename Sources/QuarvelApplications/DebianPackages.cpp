// The Debian packages owning a system entry and its program, read from dpkg's
// own database: which package lists a path (info/*.list), and what its record
// gives (status: "Installed-Size" in KiB, "Version"). dpkg is never run.

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <limits>

#include "QuarvelApplications/ApplicationInventoryScan.h"
#include "QuarvelApplications/ApplicationPaths.h"
#include "QuarvelApplications/InventoryText.h"
#include "QuarvelApplications/StreamedLines.h"
#include "QuarvelSystem/FileSystem.h"

namespace quarvel {
namespace {

// No path dpkg lists, nor any field the reading needs, is longer.
constexpr std::size_t longestLine = 4096;
constexpr std::string_view listSuffix = ".list";

// The value of a "Name: value" line, when the line holds that field.
std::optional<std::string_view> field(std::string_view line, std::string_view name) {
  if (!line.starts_with(name) || line.size() <= name.size() || line[name.size()] != ':') {
    return std::nullopt;
  }
  line.remove_prefix(name.size() + 1);
  while (line.starts_with(' ') || line.starts_with('\t')) line.remove_prefix(1);
  while (line.ends_with(' ') || line.ends_with('\t') || line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// KiB as bytes; none for anything but a plain decimal count that fits.
std::optional<std::int64_t> kibibytes(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.starts_with('-') ||
      value > std::numeric_limits<std::int64_t>::max() / 1024) {
    return std::nullopt;
  }
  return value * 1024;
}

}  // namespace

ApplicationInventoryScan::PackageFacts ApplicationInventoryScan::packageFacts(
    const std::set<std::string, std::less<>>& paths) {
  PackageFacts sizes;
  if (options_.dpkgRoot.empty()) return sizes;
  const auto stop = [&] { return cancelled() || pastDeadline(); };
  const auto cut = [&] {
    if (!cancelled()) limited_ = true;
    sizes.incomplete = true;
    sizes.owners.clear();
    sizes.packages.clear();
    return sizes;
  };

  auto database = openNoLinks(options_.dpkgRoot, O_RDONLY | O_DIRECTORY);
  if (!database) {
    // A system without dpkg knows no package sizes.
    sizes.incomplete = database.error() != ENOENT;
    return sizes;
  }
  auto local = environment_.localVolume(database->get());
  auto info = openDirectoryAt(database->get(), "info");
  if (!local || !*local || !info) {
    sizes.incomplete = true;
    return sizes;
  }

  // The owners of the paths: the packages whose lists name them. A path two
  // packages list has no one owner, and so no size.
  auto& owners = sizes.owners;
  std::set<std::string, std::less<>> shared;
  const auto listNames = names(info->get(), true);
  if (stop() || entriesFull()) return cut();
  for (const std::string& name : listNames) {
    if (!name.ends_with(listSuffix) || name.size() == listSuffix.size()) continue;
    if (stop()) return cut();
    auto file = openAt(info->get(), name, O_RDONLY | O_NONBLOCK);
    auto status = file ? statOf(file->get()) : std::unexpected(file.error());
    if (!status || !S_ISREG(status->st_mode)) {
      sizes.incomplete = true;
      continue;
    }
    const std::string owner = name.substr(0, name.size() - listSuffix.size());
    const auto end = forEachLine(
        file->get(), longestLine,
        [&](std::string_view line) {
          if (!paths.contains(line)) return true;
          auto [known, added] = owners.try_emplace(std::string(line), owner);
          if (!added && known->second != owner) shared.emplace(line);
          return true;
        },
        stop);
    if (end == StreamEnd::stopped) return cut();
    if (end == StreamEnd::failed) sizes.incomplete = true;
  }
  for (const std::string& path : shared) owners.erase(path);
  if (owners.empty()) return sizes;

  // The records of those packages. A list named "name:arch" belongs to the
  // record of that name and architecture; a package whose files are gone
  // ("config-files", "not-installed") occupies nothing and versions nothing.
  std::set<std::string, std::less<>> wanted;
  for (const auto& [path, owner] : owners) wanted.insert(owner);
  std::string package, architecture, state;
  PackageRecord record;
  const auto endRecord = [&] {
    if (!package.empty() && !state.ends_with(" config-files") &&
        !state.ends_with(" not-installed")) {
      for (const std::string& key : {package, package + ":" + architecture}) {
        if (wanted.contains(key)) sizes.packages.emplace(key, record);
      }
    }
    package.clear();
    architecture.clear();
    state.clear();
    record = {};
  };
  auto statusFile = openAt(database->get(), "status", O_RDONLY | O_NONBLOCK);
  auto statusOfFile = statusFile ? statOf(statusFile->get()) : std::unexpected(statusFile.error());
  if (!statusOfFile || !S_ISREG(statusOfFile->st_mode)) {
    sizes.incomplete = true;
    return sizes;
  }
  const auto end = forEachLine(
      statusFile->get(), longestLine,
      [&](std::string_view line) {
        if (line.empty()) {
          endRecord();
        } else if (auto value = field(line, "Package")) {
          package = *value;
        } else if (auto value = field(line, "Architecture")) {
          architecture = *value;
        } else if (auto value = field(line, "Status")) {
          state = *value;
        } else if (auto value = field(line, "Installed-Size")) {
          record.bytes = kibibytes(*value);
        } else if (auto value = field(line, "Version")) {
          record.version = cleanText(std::string(*value));
        }
        return true;
      },
      stop);
  if (end == StreamEnd::stopped) return cut();
  if (end == StreamEnd::failed) sizes.incomplete = true;
  endRecord();
  return sizes;
}

}  // namespace quarvel
