#include "QuarvelSystem/PrivateFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "QuarvelCore/Uuid.h"
#include "QuarvelSystem/DirectoryStream.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"

namespace quarvel {
namespace {

// Deeper trees than a command's private folder should ever hold are left in
// place rather than walked without end.
constexpr int deepestRemoval = 64;

enum class PlaceRule { noSharedWrite, ownerOnly, sticky };

bool sameObject(const struct statx& a, const struct statx& b) {
  return a.stx_dev_major == b.stx_dev_major && a.stx_dev_minor == b.stx_dev_minor &&
         a.stx_ino == b.stx_ino;
}

// The place opened without links, when it is a folder of the user that
// passes its rule.
std::optional<FileDescriptor> openPlace(const std::optional<std::string>& path, PlaceRule rule,
                                        uid_t user) {
  if (!path || !path->starts_with('/')) return std::nullopt;
  auto opened = openNoLinks(*path, O_RDONLY | O_DIRECTORY);
  if (!opened) return std::nullopt;
  auto status = statOf(opened->get());
  if (!status || !S_ISDIR(status->st_mode)) return std::nullopt;
  const mode_t permissions = status->st_mode & 07777;
  bool passes = false;
  switch (rule) {
    case PlaceRule::noSharedWrite:
      passes = status->st_uid == user && (permissions & 022) == 0;
      break;
    case PlaceRule::ownerOnly:
      passes = status->st_uid == user && (permissions & 0777) == 0700;
      break;
    case PlaceRule::sticky:
      // In a folder everyone writes, only the sticky bit keeps others from
      // renaming or removing what the user made there.
      passes = (status->st_uid == 0 || status->st_uid == user) && (permissions & S_ISVTX) != 0;
      break;
  }
  if (!passes) return std::nullopt;
  return std::move(*opened);
}

// Empties `folder` (whose status is `itself`) without leaving its mount: an
// entry on another mount, a bind mount of this file system included, is
// left alone, and a folder is entered only when the folder opened is the one
// looked at.
void removeContents(int folder, const struct statx& itself, int depth) {
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  auto stream = DirectoryStream::open(FileDescriptor(listing));
  if (!stream) return;
  // Names first, removal after, so the listing never sees its own changes.
  std::vector<std::string> names;
  while (true) {
    auto entry = stream->next();
    if (!entry || !*entry) break;
    names.emplace_back((*entry)->name);
  }
  for (const std::string& name : names) {
    auto status = statxAt(folder, name);
    if (!status || crossesMount(itself, *status)) continue;
    if (!S_ISDIR(status->stx_mode)) {
      ::unlinkat(folder, name.c_str(), 0);
      continue;
    }
    if (depth >= deepestRemoval) continue;
    auto inner = openDirectoryAt(folder, name);
    if (!inner) continue;
    auto opened = statxOf(inner->get());
    if (!opened || !sameObject(*opened, *status) || crossesMount(itself, *opened)) {
      continue;
    }
    removeContents(inner->get(), *opened, depth + 1);
    ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
  }
}

}  // namespace

bool isPrivateRuntimeFolder(const std::optional<std::string>& runtime, uid_t user) {
  return openPlace(runtime, PlaceRule::ownerOnly, user).has_value();
}

PrivateFolderPlaces PrivateFolderPlaces::of(const PlatformLocations& locations,
                                            const Environment& environment, uid_t user) {
  PrivateFolderPlaces places;
  places.temporary = locations.temporary;
  if (auto runtime = environment.find("XDG_RUNTIME_DIR");
      runtime != environment.end() && !runtime->second.empty()) {
    places.runtime = withoutTrailingSlashes(runtime->second);
  }
  places.user = user;
  return places;
}

PrivateFolder::PrivateFolder(FileDescriptor parent, FileDescriptor folder, std::string name,
                             std::string path)
    : parent_(std::move(parent)),
      folder_(std::move(folder)),
      name_(std::move(name)),
      path_(std::move(path)) {}

PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept {
  if (this != &other) {
    remove();
    parent_ = std::move(other.parent_);
    folder_ = std::move(other.folder_);
    name_ = std::move(other.name_);
    path_ = std::move(other.path_);
  }
  return *this;
}

SystemResult<PrivateFolder> PrivateFolder::create(std::string_view prefix,
                                                  const PrivateFolderPlaces& places) {
  if (prefix.find('/') != std::string_view::npos || prefix.find('\0') != std::string_view::npos) {
    return std::unexpected(EINVAL);
  }
  std::string placePath;
  std::optional<FileDescriptor> parent =
      openPlace(places.temporary, PlaceRule::noSharedWrite, places.user);
  if (parent) {
    placePath = withoutTrailingSlashes(*places.temporary);
  } else if ((parent = openPlace(places.runtime, PlaceRule::ownerOnly, places.user))) {
    placePath = withoutTrailingSlashes(*places.runtime);
  } else if ((parent = openPlace(places.shared, PlaceRule::sticky, places.user))) {
    placePath = withoutTrailingSlashes(*places.shared);
  } else {
    return std::unexpected(ENOENT);
  }

  std::string name = std::string(prefix) + Uuid::unique().toString();
  // No intermediate folders: the place exists, and the name must be new.
  if (::mkdirat(parent->get(), name.c_str(), 0700) != 0) return std::unexpected(errno);
  auto folder = openDirectoryAt(parent->get(), name);
  if (!folder) {
    const int error = folder.error();
    ::unlinkat(parent->get(), name.c_str(), AT_REMOVEDIR);
    return std::unexpected(error);
  }
  // What the name leads to now must be the user's before anything in it is
  // changed or, on the way out, removed.
  auto owner = statOf(folder->get());
  if (!owner) return std::unexpected(owner.error());
  if (!S_ISDIR(owner->st_mode) || owner->st_uid != places.user) return std::unexpected(EPERM);
  std::string path = placePath == "/" ? "/" + name : placePath + "/" + name;
  PrivateFolder made(std::move(*parent), std::move(*folder), std::move(name), std::move(path));
  // The umask may have taken bits away; the mode is set, then checked.
  ::fchmod(made.descriptor(), 0700);
  auto status = statOf(made.descriptor());
  if (!status) return std::unexpected(status.error());
  if (status->st_uid != places.user || (status->st_mode & 07777) != 0700) {
    return std::unexpected(EPERM);
  }
  return made;
}

int PrivateFolder::removeLeftovers(std::string_view prefix, const PrivateFolderPlaces& places,
                                   std::chrono::seconds age,
                                   std::chrono::system_clock::time_point now) {
  const auto place = openPlace(places.shared, PlaceRule::sticky, places.user);
  if (!place) return 0;
  const auto itself = statxOf(place->get());
  const int listing = ::openat(place->get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!itself || listing < 0) {
    if (listing >= 0) ::close(listing);
    return 0;
  }
  auto stream = DirectoryStream::open(FileDescriptor(listing));
  if (!stream) return 0;
  std::vector<std::string> names;
  while (true) {
    auto entry = stream->next();
    if (!entry || !*entry) break;
    const std::string_view name = (*entry)->name;
    // Only names a run makes: the prefix and one upper-case UUID.
    if (!name.starts_with(prefix)) continue;
    const std::string_view identifier = name.substr(prefix.size());
    const auto uuid = Uuid::fromString(identifier);
    if (uuid && uuid->toString() == identifier) names.emplace_back(name);
  }
  const auto oldest = std::chrono::system_clock::to_time_t(now - age);
  int removed = 0;
  for (const std::string& name : names) {
    const auto status = statxAt(place->get(), name);
    if (!status || !S_ISDIR(status->stx_mode) || crossesMount(*itself, *status) ||
        status->stx_uid != places.user || (status->stx_mode & 07777) != 0700 ||
        status->stx_mtime.tv_sec > oldest) {
      continue;
    }
    // The kernel removes a folder only while it is empty; in a sticky place
    // no one else can have swapped the name since it was looked at.
    if (::unlinkat(place->get(), name.c_str(), AT_REMOVEDIR) == 0) ++removed;
  }
  return removed;
}

void PrivateFolder::remove() {
  if (!folder_ || !parent_) return;
  if (auto status = statxOf(folder_.get())) {
    removeContents(folder_.get(), *status, 0);
    // Only the folder this object made: the name must still lead to it.
    auto named = statxAt(parent_.get(), name_);
    if (named && sameObject(*named, *status)) {
      ::unlinkat(parent_.get(), name_.c_str(), AT_REMOVEDIR);
    }
  }
  folder_.reset();
  parent_.reset();
}

}  // namespace quarvel
