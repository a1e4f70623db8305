#include "QuarvelTrash/TrashMover.h"

#include <fcntl.h>
#include <linux/limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <optional>
#include <vector>

#include "QuarvelCore/Uuid.h"
#include "QuarvelSystem/FileDescriptor.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"
#include "QuarvelSystem/RecoveryFolder.h"
#include "QuarvelTrash/TrashInfoFile.h"

namespace quarvel {
namespace {

constexpr std::string_view infoSuffix = ".trashinfo";
constexpr int numberedNames = 100;  // "NAME", "NAME.2" ... "NAME.100", then random suffixes
constexpr int randomNames = 3;

struct Folder {
  FileDescriptor descriptor;
  struct statx status;
};

// A Trash folder the entry may be renamed into: a real folder of the user
// that nobody else may write to, on the entry's mount.
bool usable(const struct statx& folder, const struct statx& entry) {
  return S_ISDIR(folder.stx_mode) && folder.stx_uid == ::geteuid() &&
         (folder.stx_mode & 022) == 0 && sameMount(folder, entry);
}

SystemResult<Folder> opened(SystemResult<FileDescriptor> descriptor) {
  if (!descriptor) return std::unexpected(descriptor.error());
  auto status = statxOf(descriptor->get());
  if (!status) return std::unexpected(status.error());
  return Folder{std::move(*descriptor), *status};
}

// The folder `name` inside `parent`, made with mode 0700 when missing. A
// folder made here is flushed with its parent before anything is renamed
// into it, so that a power cut cannot lose the folder and what it holds.
SystemResult<Folder> folderIn(int parent, std::string_view name) {
  bool created = true;
  if (::mkdirat(parent, std::string(name).c_str(), 0700) != 0) {
    if (errno != EEXIST) return std::unexpected(errno);
    created = false;
  }
  auto folder = opened(openDirectoryAt(parent, name));
  if (folder && created && (::fsync(folder->descriptor.get()) != 0 || ::fsync(parent) != 0)) {
    return std::unexpected(errno);
  }
  return folder;
}

SystemResult<Folder> usableFolderIn(int parent, std::string_view name, const struct statx& entry) {
  auto folder = folderIn(parent, name);
  if (folder && !usable(folder->status, entry)) return std::unexpected(EACCES);
  return folder;
}

SystemResult<Folder> duplicate(const Folder& folder) {
  const int copy = ::fcntl(folder.descriptor.get(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return std::unexpected(errno);
  return Folder{FileDescriptor(copy), folder.status};
}

std::string joined(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path != "/") path += '/';
  return path.append(name);
}

// The longest start of `text` of at most `size` bytes that does not cut a
// UTF-8 sequence.
std::string_view utf8Prefix(std::string_view text, std::size_t size) {
  if (text.size() <= size) return text;
  while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
  return text.substr(0, size);
}

// The name tried at each attempt; the info file's name, with its suffix,
// must fit a file name too.
std::string candidateName(std::string_view name, int attempt) {
  std::string suffix;
  if (attempt > 0 && attempt < numberedNames) suffix = '.' + std::to_string(attempt + 1);
  if (attempt >= numberedNames) suffix = '.' + Uuid::unique().toString();
  const std::size_t room = NAME_MAX - infoSuffix.size() - suffix.size();
  return std::string(utf8Prefix(name, room)) + suffix;
}

// The id of the move the entry belongs to: the UUID of the staging folder it
// waits in, else a fresh one.
std::string moveIdOf(std::string_view folderPath) {
  const auto slash = folderPath.rfind('/');
  const auto id = RecoveryFolder::idOf(
      slash == std::string_view::npos ? folderPath : folderPath.substr(slash + 1));
  return id.empty() ? Uuid::unique().toString() : std::string(id);
}

std::string localDeletionDate() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return std::string(text, length);
}

struct Trash {
  std::string path;
  Folder files;
  Folder info;
};

SystemResult<Trash> withFolders(std::string path, const Folder& trash, const struct statx& entry) {
  if (!usable(trash.status, entry)) return std::unexpected(EACCES);
  auto files = usableFolderIn(trash.descriptor.get(), "files", entry);
  if (!files) return std::unexpected(files.error());
  auto info = usableFolderIn(trash.descriptor.get(), "info", entry);
  if (!info) return std::unexpected(info.error());
  return Trash{std::move(path), std::move(*files), std::move(*info)};
}

// The home Trash, when its nearest existing folder lies on the entry's mount;
// its missing folders are made on the way down.
SystemResult<Trash> homeTrash(const std::string& homeTrash, const struct statx& entry) {
  const auto pieces = walkablePathPieces(homeTrash);
  if (!pieces) return std::unexpected(EINVAL);
  std::size_t existing = pieces->size();
  SystemResult<Folder> folder = std::unexpected(ENOENT);
  while (true) {
    std::string prefix = "/";
    for (std::size_t index = 0; index < existing; ++index)
      prefix = joined(prefix, (*pieces)[index]);
    folder = opened(openNoLinks(prefix, O_RDONLY | O_DIRECTORY));
    if (folder || folder.error() != ENOENT || existing == 0) break;
    --existing;
  }
  if (!folder) return std::unexpected(folder.error());
  if (!sameMount(folder->status, entry)) return std::unexpected(EXDEV);
  for (std::size_t index = existing; index < pieces->size(); ++index) {
    folder = folderIn(folder->descriptor.get(), (*pieces)[index]);
    if (!folder) return std::unexpected(folder.error());
  }
  return withFolders(homeTrash, *folder, entry);
}

// The Trash at the top folder of the entry's mount, found by walking the
// entry's folder path from "/" without following a link.
SystemResult<Trash> topTrash(std::string_view folderPath, const struct statx& entry) {
  const auto pieces = walkablePathPieces(folderPath);
  auto current = opened(openNoLinks("/", O_RDONLY | O_DIRECTORY));
  if (!current) return std::unexpected(current.error());
  std::optional<Folder> top;
  std::string path = "/";
  std::string topPath;
  if (sameMount(current->status, entry)) {
    auto copy = duplicate(*current);
    if (!copy) return std::unexpected(copy.error());
    top = std::move(*copy);
    topPath = path;
  }
  for (std::string_view piece : pieces.value_or(std::vector<std::string_view>{})) {
    auto next = opened(openDirectoryAt(current->descriptor.get(), piece));
    if (!next) return std::unexpected(next.error());
    path = joined(path, piece);
    const bool entering = sameMount(next->status, entry) && !sameMount(current->status, entry);
    if (entering) {
      auto copy = duplicate(*next);
      if (!copy) return std::unexpected(copy.error());
      top = std::move(*copy);
      topPath = path;
    } else if (!sameMount(next->status, entry)) {
      top.reset();
    }
    current = std::move(next);
  }
  if (!top) return std::unexpected(EXDEV);

  const std::string uid = std::to_string(::geteuid());
  // $topdir/.Trash/$uid, only when .Trash is a real folder with the sticky bit.
  if (auto shared = opened(openDirectoryAt(top->descriptor.get(), ".Trash"));
      shared && (shared->status.stx_mode & S_ISVTX) != 0 && sameMount(shared->status, entry)) {
    if (auto own = folderIn(shared->descriptor.get(), uid); own) {
      if (auto trash = withFolders(joined(topPath, ".Trash/" + uid), *own, entry)) return trash;
    }
  }
  auto own = folderIn(top->descriptor.get(), ".Trash-" + uid);
  if (!own) return std::unexpected(own.error());
  return withFolders(joined(topPath, ".Trash-" + uid), *own, entry);
}

}  // namespace

TrashMover::TrashMover(std::string homeTrash, TrashMoveStepHook hook)
    : homeTrash_(withoutTrailingSlashes(std::move(homeTrash))), hook_(std::move(hook)) {}

std::string TrashMover::infoText(std::string_view originalPath, std::string_view deletionDate,
                                 std::string_view moveId) {
  return TrashInfoFile::text(originalPath, deletionDate, moveId);
}

std::expected<TrashedItem, TrashMoveFailure> TrashMover::move(
    std::string_view path, std::string_view originalPath, const TrashTreeStamp& reviewed) const {
  using Failure = std::unexpected<TrashMoveFailure>;
  const auto fail = [](int error) { return Failure(TrashMoveFailure{error, std::nullopt}); };
  const std::size_t slash = path.rfind('/');
  if (!path.starts_with('/') || !originalPath.starts_with('/') || slash == std::string_view::npos) {
    return fail(EINVAL);
  }
  const std::string folderPath(slash == 0 ? std::string_view("/") : path.substr(0, slash));
  const std::string name(path.substr(slash + 1));
  auto folder = opened(openNoLinks(folderPath, O_RDONLY | O_DIRECTORY));
  if (!folder) return fail(folder.error());
  const auto entry = statxAt(folder->descriptor.get(), name);
  if (!entry) return fail(entry.error());
  if (!reviewed.sameEntry(TrashTreeStamp::of(*entry))) return fail(ESTALE);
  // An entry that is itself a mount point cannot leave by a rename.
  if (crossesMount(folder->status, *entry)) return fail(EXDEV);

  auto trash = homeTrash(homeTrash_, *entry);
  if (!trash && trash.error() == EXDEV) trash = topTrash(folderPath, *entry);
  if (!trash) return fail(trash.error());
  const int files = trash->files.descriptor.get();
  const int info = trash->info.descriptor.get();

  const std::string moveId = moveIdOf(folderPath);
  const std::string text = infoText(originalPath, localDeletionDate(), moveId);
  // The Trash keeps the name the user knew, not the staging folder's.
  const auto originalPieces = pathPieces(originalPath);
  const std::string_view trashedName =
      originalPieces.empty() ? std::string_view(name) : originalPieces.back();
  for (int attempt = 0; attempt < numberedNames + randomNames; ++attempt) {
    const std::string candidate = candidateName(trashedName, attempt);
    const std::string infoName = candidate + std::string(infoSuffix);
    // The info file is whole under its name before the entry moves, so
    // that no crash leaves a part of one, nor an entry in files/ that
    // nothing describes.
    if (auto written = TrashInfoFile::write(info, infoName, text, moveId); !written) {
      if (written.error() == EEXIST) continue;
      return fail(written.error());
    }
    reachStep(hook_, TrashMoveStep::trashInfoWritten);

    // The last look at the name before it moves: the info file's write gave
    // time for another entry to take it.
    if (const auto now = TrashTreeStamp::at(folder->descriptor.get(), name);
        !now || !reviewed.sameEntry(*now)) {
      ::unlinkat(info, infoName.c_str(), 0);
      ::fsync(info);
      return fail(now ? ESTALE : now.error());
    }
    if (::renameat2(folder->descriptor.get(), name.c_str(), files, candidate.c_str(),
                    RENAME_NOREPLACE) != 0) {
      const int failure = errno;
      ::unlinkat(info, infoName.c_str(), 0);
      ::fsync(info);
      if (failure == EEXIST) continue;
      return fail(failure);
    }
    if (::fsync(files) != 0 || ::fsync(folder->descriptor.get()) != 0) {
      return fail(errno);
    }
    reachStep(hook_, TrashMoveStep::trashRenamed);
    // What the rename took: only the reviewed object may stay in the Trash.
    if (const auto moved = TrashTreeStamp::at(files, candidate);
        !moved || !reviewed.sameEntry(*moved)) {
      if (::renameat2(files, candidate.c_str(), folder->descriptor.get(), name.c_str(),
                      RENAME_NOREPLACE) == 0) {
        ::fsync(folder->descriptor.get());
        ::fsync(files);
        ::unlinkat(info, infoName.c_str(), 0);
        ::fsync(info);
        return fail(ESTALE);
      }
      // Its info file stays, so that the Trash can still restore it.
      return Failure(TrashMoveFailure{ESTALE, TrashedItem{trash->path, candidate}});
    }
    return TrashedItem{trash->path, candidate};
  }
  return fail(EEXIST);
}

TrashItemMover TrashMover::itemMover(
    std::function<void(const std::string& originalPath, const TrashedItem& trashed)> moved) const {
  return [this, moved = std::move(moved)](
             const std::string& path, const std::string& originalPath,
             const TrashTreeStamp& reviewed) -> std::expected<void, TrashCaptureError> {
    auto trashed = move(path, originalPath, reviewed);
    if (!trashed) {
      TrashCaptureError error(trashed.error().error);
      if (trashed.error().inTrash) error.setLocation(trashed.error().inTrash->path());
      return std::unexpected(std::move(error));
    }
    if (moved) moved(originalPath, *trashed);
    return {};
  };
}

}  // namespace quarvel
