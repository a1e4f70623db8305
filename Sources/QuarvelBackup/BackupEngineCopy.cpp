#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "QuarvelBackup/BackupEngine.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/FolderBeneath.h"
#include "QuarvelSystem/Sha256Digest.h"

// Copying one reviewed entry into a backup (and, for restore, out of one):
// the entry is compared with its reviewed stamp before, during and after the
// copy, a file's data is digested as it is copied, and the copy is read back
// twice and flushed before its entry is handed back.

namespace quarvel {
namespace {

// One side of the copy: the folder the entry sits in, borrowed from the root
// for a top-level entry, else opened below it.
struct ParentFolder {
  FileDescriptor owned;
  int descriptor = -1;
};

std::expected<ParentFolder, BackupError> parentFolder(int root, std::string_view parent) {
  if (parent.empty()) return ParentFolder{FileDescriptor(), root};
  auto opened = openFolderBeneath(root, parent);
  if (!opened) return std::unexpected(BackupError::changed);
  const int descriptor = opened->get();
  return ParentFolder{std::move(*opened), descriptor};
}

// The copy loop of a regular file: the source read once through one 1 MiB
// buffer, each chunk digested and then written. The digest text of what was
// copied, which must be exactly the reviewed size.
std::expected<std::string, BackupError> copyData(int source, int copy, std::int64_t size,
                                                 const BackupCancellation& cancellation,
                                                 const FileSafetyCalls& calls) {
  // The kernel reads ahead further for a file read from start to end.
  ::posix_fadvise(source, 0, 0, POSIX_FADV_SEQUENTIAL);
  const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(BackupEngine::chunkSize);
  Sha256Digest digest;
  std::int64_t total = 0;
  while (true) {
    if (auto running = cancellation.check(); !running) return std::unexpected(running.error());
    const ssize_t count = calls.read(source, buffer.get(), BackupEngine::chunkSize);
    if (count < 0) return std::unexpected(BackupError::io);
    if (count == 0) break;
    total += count;
    // Grown since it was reviewed: stop before copying more than was seen.
    if (total > size) return std::unexpected(BackupError::changed);
    digest.update(buffer.get(), static_cast<std::size_t>(count));
    const unsigned char* next = buffer.get();
    std::size_t left = static_cast<std::size_t>(count);
    while (left > 0) {
      const ssize_t written = calls.write(copy, next, left);
      if (written <= 0) return std::unexpected(BackupError::io);
      next += written;
      left -= static_cast<std::size_t>(written);
    }
  }
  if (total != size) return std::unexpected(BackupError::changed);
  // Start writing the copy out now, so that its flush at the end has less
  // left to wait for; the two read-backs before it come from memory anyway.
  ::sync_file_range(copy, 0, 0, SYNC_FILE_RANGE_WRITE);
  return digest.finish();
}

// The copy read back from its start must give the source's digest.
std::expected<void, BackupError> readBack(int copy, const std::string& digest,
                                          const BackupCancellation& cancellation,
                                          const FileSafetyCalls& calls) {
  if (::lseek(copy, 0, SEEK_SET) != 0) return std::unexpected(BackupError::changed);
  const auto copied = BackupEngine::hashFile(copy, cancellation, calls);
  if (!copied) return std::unexpected(copied.error());
  if (*copied != digest) return std::unexpected(BackupError::changed);
  return {};
}

BackupEntry entryOf(std::string_view path, const char* kind, const struct statx& status) {
  BackupEntry entry;
  entry.path = std::string(path);
  entry.kind = kind;
  entry.mode = static_cast<std::uint16_t>(status.stx_mode & 0777);
  entry.modified = status.stx_mtime.tv_sec;
  entry.nanos = status.stx_mtime.tv_nsec;
  return entry;
}

std::expected<BackupEntry, BackupError> copyLink(int sourceParent, int destinationParent,
                                                 std::string_view path, std::string_view name,
                                                 const TrashTreeStamp& expected,
                                                 const struct statx& status,
                                                 const FileSafetyCalls& calls) {
  if (status.stx_nlink != 1) return std::unexpected(BackupError::unsupported);
  auto target = BackupEngine::linkText(sourceParent, name, calls);
  if (!target) return std::unexpected(target.error());
  if (expected.symbolicLinkTarget && *expected.symbolicLinkTarget != *target) {
    return std::unexpected(BackupError::changed);
  }
  // The name was accepted by statxHeldAt, so it is one plain name.
  const std::string terminated(name);
  if (::symlinkat(target->c_str(), destinationParent, terminated.c_str()) != 0) {
    return std::unexpected(BackupError::io);
  }
  const auto copied = BackupEngine::linkText(destinationParent, name, calls);
  if (!copied || *copied != *target) return std::unexpected(BackupError::io);
  BackupEntry entry = entryOf(path, "link", status);
  entry.link = std::move(*target);
  return entry;
}

}  // namespace

std::expected<BackupEntry, BackupError> BackupEngine::copyEntry(
    int sourceRoot, int destinationRoot, std::string_view path, const TrashTreeStamp& expected,
    const BackupCancellation& cancellation, const FileSafetyCalls& calls) {
  const auto slash = path.rfind('/');
  const std::string_view parent =
      slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);

  const auto sourceParent = parentFolder(sourceRoot, parent);
  if (!sourceParent) return std::unexpected(sourceParent.error());
  const auto destinationParent = parentFolder(destinationRoot, parent);
  if (!destinationParent) return std::unexpected(destinationParent.error());
  const int from = sourceParent->descriptor;
  const int into = destinationParent->descriptor;

  // The source is on a local volume, where what the kernel holds of an entry
  // is its whole status; something mounted there since the review differs
  // from its stamp without its file system being asked.
  const auto status = statxHeldAt(from, name);
  if (!status) return std::unexpected(BackupError::changed);
  const TrashTreeStamp stamp = TrashTreeStamp::of(*status);
  if (!stamp.sameApartFromLinkTarget(expected)) return std::unexpected(BackupError::changed);
  if (status->stx_uid != ::geteuid() || stamp.locked()) {
    return std::unexpected(BackupError::changed);
  }

  if (stamp.isSymbolicLink()) return copyLink(from, into, path, name, expected, *status, calls);
  const bool folder = stamp.isDirectory();
  if (!folder && !(stamp.isRegularFile() && status->stx_nlink == 1)) {
    return std::unexpected(BackupError::unsupported);
  }

  auto source = folder ? openDirectoryAt(from, name) : openAt(from, name, O_RDONLY | O_NONBLOCK);
  if (!source) return std::unexpected(BackupError::changed);
  const auto opened = TrashTreeStamp::ofOpen(source->get());
  if (!opened || *opened != stamp) return std::unexpected(BackupError::changed);
  if (auto clean = noACL(source->get(), calls); !clean) return std::unexpected(clean.error());

  FileDescriptor copy;
  if (folder) {
    const std::string terminated(name);
    if (::mkdirat(into, terminated.c_str(), 0700) != 0) {
      return std::unexpected(BackupError::conflict);
    }
    auto made = openDirectoryAt(into, name);
    if (!made) return std::unexpected(BackupError::io);
    copy = std::move(*made);
  } else {
    auto made = openAt(into, name, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (!made) return std::unexpected(BackupError::io);
    copy = std::move(*made);
  }
  // Exactly 0600 or 0700, whatever the umask took away.
  if (::fchmod(copy.get(), folder ? 0700 : 0600) != 0) return std::unexpected(BackupError::io);

  std::string digest;
  std::int64_t bytes = 0;
  if (!folder) {
    auto copied = copyData(source->get(), copy.get(), stamp.bytes, cancellation, calls);
    if (!copied) return std::unexpected(copied.error());
    digest = std::move(*copied);
    bytes = stamp.bytes;
    if (auto same = readBack(copy.get(), digest, cancellation, calls); !same) {
      return std::unexpected(same.error());
    }
  }

  auto attributes = copyAttributes(source->get(), copy.get(), calls);
  if (!attributes) return std::unexpected(attributes.error());
  if (!folder) {
    if (auto same = readBack(copy.get(), digest, cancellation, calls); !same) {
      return std::unexpected(same.error());
    }
  }

  // The source did not change while it was copied.
  const auto after = TrashTreeStamp::ofOpen(source->get());
  if (!after || *after != stamp) return std::unexpected(BackupError::changed);
  if (calls.fsync(copy.get()) != 0) return std::unexpected(BackupError::changed);

  BackupEntry entry = entryOf(path, folder ? "directory" : "file", *status);
  entry.bytes = bytes;
  entry.digest = std::move(digest);
  entry.attributes = std::move(*attributes);
  return entry;
}

}  // namespace quarvel
