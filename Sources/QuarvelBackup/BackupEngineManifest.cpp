#include <fcntl.h>
#include <sys/stat.h>

#include <unordered_map>

#include "QuarvelBackup/BackupEngine.h"
#include "QuarvelCore/Uuid.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"

// The manifest rules of the backup engine: which relative paths a manifest
// may hold, the whole-manifest check and loading a backup folder.

namespace quarvel {
namespace {

constexpr std::size_t longestPath = 4096;
constexpr std::size_t mostComponents = 14;
constexpr std::size_t longestComponent = 255;
constexpr std::int64_t largestMode = 0777;
constexpr std::int64_t largestNanos = 999'999'999;
constexpr std::size_t readChunk = 65536;

bool isDigestText(std::string_view text) {
  if (text.size() != 64) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

// The parent of a relative path; empty for a top-level entry.
std::string_view parentPath(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// The last component of a folder path, as a URL names it: trailing slashes
// do not count.
std::string_view lastComponent(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::expected<std::string, BackupError> readManifest(int folder, const FileSafetyCalls& calls) {
  // Non-blocking, so that a pipe put in the manifest's place cannot hold the
  // reader; a regular file reads the same either way.
  const auto file = openAt(folder, BackupManifest::fileName, O_RDONLY | O_NONBLOCK);
  if (!file) return std::unexpected(BackupError::invalid);
  const auto status = statOf(file->get());
  if (!status || !S_ISREG(status->st_mode) || status->st_nlink != 1 || status->st_size < 1 ||
      static_cast<std::uint64_t>(status->st_size) > BackupManifest::largestSize) {
    return std::unexpected(BackupError::invalid);
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(status->st_size));
  char buffer[readChunk];
  while (true) {
    const ssize_t count = calls.read(file->get(), buffer, sizeof buffer);
    if (count < 0) return std::unexpected(BackupError::invalid);
    if (count == 0) break;
    // The file may have grown since its size was read.
    if (bytes.size() + static_cast<std::size_t>(count) > BackupManifest::largestSize) {
      return std::unexpected(BackupError::invalid);
    }
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  return bytes;
}

}  // namespace

bool BackupEngine::valid(std::string_view path) {
  // Linux names are bytes; a manifest holds text, so a name that is not
  // UTF-8 could not be written down faithfully.
  if (path.find('\0') != std::string_view::npos || path.size() > longestPath ||
      !isValidUtf8(path)) {
    return false;
  }
  std::size_t components = 0;
  while (true) {
    const auto slash = path.find('/');
    const std::string_view component = path.substr(0, slash);
    if (++components > mostComponents || component.empty() || component == "." ||
        component == ".." || component.size() > longestComponent) {
      return false;
    }
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
}

std::expected<void, BackupError> BackupEngine::validate(const BackupManifest& manifest) {
  const auto refuse = std::unexpected(BackupError::invalid);
  if (manifest.schema != 1) return refuse;
  if (!Uuid::fromString(manifest.id)) return refuse;
  const auto& entries = manifest.entries;
  if (entries.empty() || entries.size() > BackupManifest::mostEntries) return refuse;

  std::unordered_map<std::string_view, std::string_view> kinds;
  kinds.reserve(entries.size());
  for (const auto& entry : entries) {
    if (!kinds.emplace(entry.path, entry.kind).second) return refuse;
  }

  std::int64_t total = 0;
  for (const auto& entry : entries) {
    if (!valid(entry.path)) return refuse;
    const bool file = entry.kind == "file";
    const bool link = entry.kind == "link";
    if (!file && !link && entry.kind != "directory") return refuse;
    if (entry.bytes < 0 || entry.mode > largestMode || entry.nanos < 0 ||
        entry.nanos > largestNanos || entry.attributes.size() > mostAttributes) {
      return refuse;
    }
    if (const auto parent = parentPath(entry.path); !parent.empty()) {
      const auto found = kinds.find(parent);
      if (found == kinds.end() || found->second != "directory") return refuse;
    }
    if (link) {
      const auto& target = entry.link;
      if (!target || target->empty() || target->find('\0') != std::string::npos ||
          target->size() > longestLinkText) {
        return refuse;
      }
    } else if (file && !isDigestText(entry.digest)) {
      return refuse;
    }
    if (__builtin_add_overflow(total, entry.bytes, &total)) return refuse;
  }
  return {};
}

std::expected<BackupManifest, BackupLoadError> BackupEngine::load(std::string_view folder,
                                                                  const FileSafetyCalls& calls) {
  const std::string_view name = lastComponent(folder);
  // A retired folder whose deletion never began is still that backup: it is
  // loaded under its own random name, which no id can match.
  const bool retired = BackupManifest::retiredName(name);
  if (!retired && !BackupManifest::publishedName(name)) {
    return std::unexpected(BackupError::invalid);
  }
  const auto opened = directory(folder, calls);
  if (!opened) return std::unexpected(opened.error());
  const auto bytes = readManifest(opened->get(), calls);
  if (!bytes) return std::unexpected(bytes.error());
  auto manifest = BackupManifest::decode(*bytes);
  if (!manifest) return std::unexpected(manifest.error());
  if (const auto checked = validate(*manifest); !checked) return std::unexpected(checked.error());
  if (!retired && name.substr(BackupManifest::folderPrefix.size()) != manifest->id) {
    return std::unexpected(BackupError::invalid);
  }
  return std::move(*manifest);
}

}  // namespace quarvel
