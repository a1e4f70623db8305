/*
 * Decides from path text which cache a row names, and from an open descriptor whether a folder may
 * give up its items. `forLocations` fills the fields the allow-list reads; `demo` builds the same
 * kind of policy under a sandbox home once its switches, folder and marker agree. `provider`
 * compares text alone, so a match says nothing about links, ownership or existence. `validate`
 * settles those on disk, and its answer holds for the moment of the call.
 */
#include "QuarvelCacheCleanup/CacheCleanupPolicy.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "QuarvelCore/Uuid.h"
#include "QuarvelStorageAreas/GradleCachePaths.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/LocalVolume.h"
#include "QuarvelTrash/TrashTreeStamp.h"

namespace quarvel {
namespace {

constexpr std::array<std::string_view, 3> pipSubfolders{"http", "http-v2", "wheels"};
constexpr std::array<std::string_view, 3> browserCacheNames{"Cache", "Code Cache", "GPUCache"};
constexpr std::string_view markerName = "/.quarvel-storage-demo";

// Empty pieces are dropped, so "/a//b/" gives "a" and "b". The views point into the caller's text
// and must not outlive it.
std::vector<std::string_view> pieces(std::string_view path) {
  std::vector<std::string_view> found;
  std::size_t start = 0;
  while (start <= path.size()) {
    // After the last slash `find` gives npos, which `min` turns into the end of the text; `start`
    // then passes the size and ends the loop.
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start) found.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return found;
}

// "Default" and "Profile 12" pass; "Profile " without a number and "Profile 1a" do not.
bool isProfileName(std::string_view name) {
  if (name == "Default") return true;
  constexpr std::string_view prefix = "Profile ";
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return false;
  return std::ranges::all_of(name.substr(prefix.size()),
                             [](char c) { return c >= '0' && c <= '9'; });
}

// A profile's cache folder directly below one of the browser's base folders.
bool isBrowserCache(std::string_view path, const std::vector<std::string>& bases) {
  for (const auto& base : bases) {
    // An empty base would make the prefix a bare "/" and let "/Default/Cache" match.
    if (base.empty()) continue;
    const std::string prefix = base + "/";
    if (!path.starts_with(prefix) || path.size() == prefix.size()) continue;
    const auto rest = pieces(path.substr(prefix.size()));
    // Exactly a profile and a cache name: below a base, "Default/Cache" fits and "Default/Cache/x"
    // does not.
    if (rest.size() != 2) continue;
    if (std::ranges::find(browserCacheNames, rest[1]) == browserCacheNames.end()) continue;
    if (isProfileName(rest[0])) return true;
  }
  return false;
}

bool isParentOrCurrent(std::string_view piece) {
  return piece == "." || piece == "..";
}

}  // namespace

CacheCleanupPolicy CacheCleanupPolicy::forLocations(const PlatformLocations& locations,
                                                    bool isDemo) {
  // `localVolume` stays unset, so `validate` falls back to the system's own test.
  CacheCleanupPolicy policy;
  policy.home = locations.home;
  policy.isDemo = isDemo;
  policy.pipCache = locations.pipCache;
  policy.chromeFolders = locations.chrome;
  policy.braveFolders = locations.brave;
  return policy;
}

std::optional<CacheCleanupPolicy> CacheCleanupPolicy::demo(const CacheCleanupDemoSwitches& switches,
                                                           std::string_view executablePath) {
  if (!switches.localValidation || !switches.root || !switches.token) return std::nullopt;
  const std::string& root = *switches.root;
  const std::string& token = *switches.token;
  // The token must parse as a UUID before the root is compared or the marker opened.
  if (!Uuid::fromString(token)) return std::nullopt;

  // Beside the app: the folder that holds the executable's folder.
  const auto executableFolder = executablePath.substr(0, executablePath.rfind('/'));
  // For "/opt/q/bin/app" the executable's folder is "/opt/q/bin", and the only root accepted is
  // "/opt/q/Demo/Storage".
  const auto slash = executableFolder.rfind('/');
  if (executablePath.find('/') == std::string_view::npos || slash == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string expected = std::string(executableFolder.substr(0, slash)) + "/Demo/Storage";
  if (root != expected) return std::nullopt;

  auto marker = openNoLinks(root + std::string(markerName), O_RDONLY);
  if (!marker) return std::nullopt;
  struct stat status {};
  // Asked of the open descriptor, so the answers describe the same file that is read below,
  // whatever the path names by then. The exact size also rules out a trailing newline after the
  // token.
  if (::fstat(marker->get(), &status) != 0 || status.st_uid != ::geteuid() ||
      !S_ISREG(status.st_mode) || status.st_nlink != 1 ||
      status.st_size != static_cast<off_t>(token.size())) {
    return std::nullopt;
  }
  std::array<char, 128> buffer{};
  const ssize_t count = ::read(marker->get(), buffer.data(), buffer.size());
  // A short read fails on the length, and so does a token longer than the buffer, since `count`
  // cannot pass 128.
  if (count < 0 || static_cast<std::size_t>(count) != token.size() ||
      std::string_view(buffer.data(), static_cast<std::size_t>(count)) != token) {
    return std::nullopt;
  }
  // The sandbox home has the platform's layout, with none of the user's
  // variables moving its folders elsewhere.
  return forLocations(PlatformLocations::current(root + "/Home", {}, ::geteuid()), true);
}

std::expected<CacheProvider, CacheCleanupError> CacheCleanupPolicy::provider(
    const StorageAreaRow& row, StorageAreaKind kind) const {
  const std::string_view path = row.path;
  const auto refused = std::unexpected(CacheCleanupError::protected_);
  // System calls end a path at its first NUL, so the text compared here and the file reached later
  // could differ.
  if (path.find('\0') != std::string_view::npos) return refused;
  // The matching below takes the path as literal text, while a path with ".." leads to another
  // folder than its prefix suggests.
  if (std::ranges::any_of(pieces(path), isParentOrCurrent)) return refused;

  switch (kind) {
    // Both kinds share one test: the pip cache itself or one of its named subfolders, and nothing
    // deeper.
    case StorageAreaKind::temporary:
    case StorageAreaKind::python:
      // With an empty cache folder the joined candidates would become absolute paths such as
      // "/http".
      if (pipCache.empty()) break;
      if (path == pipCache) return CacheProvider::pip;
      for (const auto subfolder : pipSubfolders) {
        if (path == pipCache + "/" + std::string(subfolder)) return CacheProvider::pip;
      }
      break;
    case StorageAreaKind::java:
      if (!home.empty() && GradleCachePaths::allows(path, home)) return CacheProvider::java;
      break;
    case StorageAreaKind::browsers:
      if (isBrowserCache(path, chromeFolders)) return CacheProvider::chrome;
      if (isBrowserCache(path, braveFolders)) return CacheProvider::brave;
      break;
    case StorageAreaKind::trash: break;
  }
  return refused;
}

std::expected<FileIdentity, CacheCleanupError> CacheCleanupPolicy::validate(
    const std::string& folder) const {
  const auto refused = std::unexpected(CacheCleanupError::permissions);
  auto opened = openNoLinks(folder, O_RDONLY | O_DIRECTORY);
  if (!opened) return refused;
  // The checks below all question this one descriptor, so a folder swapped in under the same path
  // cannot mix its answers with these.
  const int descriptor = opened->get();
  auto status = statxOf(descriptor);
  if (!status) return refused;
  // Octal 022 holds the write bits of group and others: mode 0755 passes, 0775 does not.
  if (status->stx_uid != ::geteuid() || (status->stx_mode & 022) != 0 ||
      TrashTreeStamp::locked(*status)) {
    return refused;
  }
  // An injected test replaces the system's. A failed lookup is refused just like a remote volume.
  auto local = localVolume ? localVolume(descriptor) : isLocalVolume(descriptor);
  if (!local || !*local) return refused;
  // Items leave the folder by rename: a read-only mount, or a folder this
  // user may not write to, can give none up.
  if (::syscall(SYS_faccessat2, descriptor, "", W_OK | X_OK, AT_EMPTY_PATH | AT_EACCESS) != 0) {
    return refused;
  }
  // Taken from the status read above, so the identity belongs to the folder that was checked.
  return TrashTreeStamp::of(*status).identity;
}

}  // namespace quarvel
