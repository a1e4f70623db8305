/*
 * Opens, reads the status of and creates files relative to directory descriptors, so that a
 * symbolic link is refused or reported as itself, not followed. Names are checked, then copied
 * with a closing NUL for the kernel, and the errno of a failed call travels back in the result. A
 * whole path goes to openat2 in one call or, where that is missing, is walked one component at a
 * time from the descriptor of the one before. Opened descriptors sit in owning objects, so an
 * early return closes them.
 */
#include "QuarvelSystem/FileSystem.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "QuarvelCore/DiagnosticCancellation.h"
#include "QuarvelSystem/PathText.h"

namespace quarvel {
namespace {

// A NUL is refused because the system calls stop at it and would open a shorter path than the one
// checked here. A "." piece is accepted, as it leads nowhere else.
bool isAcceptedAbsolutePath(std::string_view path) {
  if (!path.starts_with('/') || path.find('\0') != std::string_view::npos) return false;
  for (std::string_view piece : pathPieces(path)) {
    if (piece == "..") return false;
  }
  return true;
}

bool isSingleName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         std::memchr(name.data(), '/', name.size()) == nullptr &&
         std::memchr(name.data(), '\0', name.size()) == nullptr;
}

// A single name with the NUL the system calls need. Names fit NAME_MAX on
// every local file system, so walks that stat every entry copy them to the
// stack; a longer one (which the call will refuse) goes to the heap.
class TerminatedName {
 public:
  // Names of up to 255 bytes fit the buffer with their NUL; from 256 bytes on they go to long_. An
  // empty long_ is what tells c_str() to use the buffer.
  explicit TerminatedName(std::string_view name) {
    if (name.size() < sizeof buffer_) {
      std::memcpy(buffer_, name.data(), name.size());
      buffer_[name.size()] = '\0';
    } else {
      long_.assign(name);
    }
  }
  TerminatedName(const TerminatedName&) = delete;
  TerminatedName& operator=(const TerminatedName&) = delete;
  // The pointer is valid only while this object lives. A temporary built in a call's arguments
  // lasts until that call has returned.
  const char* c_str() const { return long_.empty() ? buffer_ : long_.c_str(); }

 private:
  char buffer_[NAME_MAX + 1];
  std::string long_;
};

// Shared by the single-name opens and the walk. It does not check the name or add O_NOFOLLOW;
// callers do both where they are needed.
SystemResult<FileDescriptor> openRaw(int directory, const char* name, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::openat(directory, name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(errno);
  return FileDescriptor(fd);
}

// With O_PATH and O_NOFOLLOW the system opens a trailing link itself instead
// of refusing it; the opens here refuse it as they refuse every other link.
SystemResult<FileDescriptor> refusingLinkItself(SystemResult<FileDescriptor> opened, int flags) {
  // Only O_PATH without O_DIRECTORY can yield a link's own descriptor: without O_PATH the open
  // itself fails with ELOOP, and O_DIRECTORY turns down a link because it is no folder.
  if (!opened || (flags & O_PATH) == 0 || (flags & O_DIRECTORY) != 0) return opened;
  struct stat status {};
  if (::fstat(opened->get(), &status) != 0) return std::unexpected(errno);
  if (S_ISLNK(status.st_mode)) return std::unexpected(ELOOP);
  return opened;
}

// O_TMPFILE holds the O_DIRECTORY bit, so a plain test of the flags would
// take every folder open for one that creates a file.
bool createsFile(int flags) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

}  // namespace

SystemResult<FileDescriptor> openNoLinks(std::string_view absolutePath, int flags, mode_t mode) {
  if (!isAcceptedAbsolutePath(absolutePath)) return std::unexpected(EINVAL);
  const std::string path(absolutePath);
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC | O_NOFOLLOW);
  // openat2 answers EINVAL to a mode given with flags that create nothing, where openat would
  // ignore it.
  how.mode = createsFile(flags) ? mode : 0;
  how.resolve = RESOLVE_NO_SYMLINKS;
  long fd;
  do {
    fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) return refusingLinkItself(FileDescriptor(static_cast<int>(fd)), flags);
  // Only a missing system call leads to the walk. Any other error, such as ELOOP for a link on the
  // way, is the final answer.
  if (errno != ENOSYS) return std::unexpected(errno);
  return openNoLinksByWalk(absolutePath, flags, mode);
}

SystemResult<FileDescriptor> openNoLinksByWalk(std::string_view absolutePath, int flags,
                                               mode_t mode,
                                               const DiagnosticCancellation* cancellation) {
  if (!isAcceptedAbsolutePath(absolutePath)) return std::unexpected(EINVAL);
  std::vector<std::string_view> pieces;
  for (std::string_view piece : pathPieces(absolutePath)) {
    if (piece != ".") pieces.push_back(piece);
  }
  // "/" and "/." leave no pieces, so the root itself is opened with the caller's flags.
  if (pieces.empty()) return openRaw(AT_FDCWD, "/", flags, mode);

  auto current = openRaw(AT_FDCWD, "/", O_PATH | O_DIRECTORY, 0);
  for (std::size_t i = 0; current && i < pieces.size(); ++i) {
    if (cancellation != nullptr && cancellation->isCancelled()) return std::unexpected(ECANCELED);
    const bool last = i + 1 == pieces.size();
    // For "/a/b", "a" is opened as a mere O_PATH step and "b" with the caller's flags and mode.
    // The new descriptor is opened before the assignment closes the old one it was reached
    // through. A failure ends the loop and is returned as it is.
    current =
        openRaw(current->get(), TerminatedName(pieces[i]).c_str(),
                last ? (flags | O_NOFOLLOW) : (O_PATH | O_DIRECTORY | O_NOFOLLOW), last ? mode : 0);
  }
  return refusingLinkItself(std::move(current), flags);
}

SystemResult<FileDescriptor> openAt(int directory, std::string_view name, int flags, mode_t mode) {
  if (!isSingleName(name)) return std::unexpected(EINVAL);
  return refusingLinkItself(
      openRaw(directory, TerminatedName(name).c_str(), flags | O_NOFOLLOW, mode), flags);
}

// Leaves out refusingLinkItself, which would turn the link's own descriptor into ELOOP.
SystemResult<FileDescriptor> openEntryItself(int directory, std::string_view name) {
  if (!isSingleName(name)) return std::unexpected(EINVAL);
  return openRaw(directory, TerminatedName(name).c_str(), O_PATH | O_NOFOLLOW, 0);
}

SystemResult<FileDescriptor> openDirectoryAt(int directory, std::string_view name) {
  return openAt(directory, name, O_RDONLY | O_DIRECTORY);
}

SystemResult<struct stat> statAt(int directory, std::string_view name) {
  if (!isSingleName(name)) return std::unexpected(EINVAL);
  struct stat status;  // filled in whole by a successful call
  if (::fstatat(directory, TerminatedName(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::unexpected(errno);
  }
  return status;
}

SystemResult<struct stat> statOf(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return std::unexpected(errno);
  return status;
}

namespace {

// The mount id is requested along with the basic fields because crossesMount and sameMount need
// it. A kernel that cannot supply it leaves its bit out of stx_mask, which both of them test.
constexpr unsigned int statxBasicMask = STATX_BASIC_STATS | STATX_MNT_ID;

SystemResult<struct statx> statxRaw(int directory, const char* name, int flags,
                                    unsigned int extraMask) {
  struct statx status;  // filled in by a successful call
  if (::statx(directory, name, flags | AT_NO_AUTOMOUNT, statxBasicMask | extraMask, &status) != 0) {
    return std::unexpected(errno);
  }
  return status;
}

}  // namespace

SystemResult<struct statx> statxAt(int directory, std::string_view name, unsigned int extraMask) {
  if (!isSingleName(name)) return std::unexpected(EINVAL);
  return statxRaw(directory, TerminatedName(name).c_str(), AT_SYMLINK_NOFOLLOW, extraMask);
}

SystemResult<struct statx> statxHeldAt(int directory, std::string_view name,
                                       unsigned int extraMask) {
  if (!isSingleName(name)) return std::unexpected(EINVAL);
  return statxRaw(directory, TerminatedName(name).c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC,
                  extraMask);
}

SystemResult<struct statx> statxOf(int descriptor, unsigned int extraMask) {
  // The empty name with AT_EMPTY_PATH means the descriptor itself. statxAt refuses an empty name,
  // so a caller cannot get this reading by accident.
  return statxRaw(descriptor, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, extraMask);
}

bool sameMount(const struct statx& a, const struct statx& b) {
  if (a.stx_dev_major != b.stx_dev_major || a.stx_dev_minor != b.stx_dev_minor) return false;
  // Two bind mounts of device 8:1 with mount ids 30 and 41 are told apart here. If either reading
  // lacks an id, the equal device numbers decide and the answer is true.
  if ((a.stx_mask & STATX_MNT_ID) != 0 && (b.stx_mask & STATX_MNT_ID) != 0) {
    return a.stx_mnt_id == b.stx_mnt_id;
  }
  return true;
}

// Only what struct stat can hold is carried over; the mount id, the attributes and the birth time
// are lost, so mount checks must use the statx answer.
struct stat statusOf(const struct statx& status) {
  struct stat classic {};
  classic.st_dev = makedev(status.stx_dev_major, status.stx_dev_minor);
  classic.st_ino = status.stx_ino;
  classic.st_mode = status.stx_mode;
  classic.st_nlink = status.stx_nlink;
  classic.st_uid = status.stx_uid;
  classic.st_gid = status.stx_gid;
  classic.st_rdev = makedev(status.stx_rdev_major, status.stx_rdev_minor);
  classic.st_size = static_cast<off_t>(status.stx_size);
  classic.st_blksize = static_cast<blksize_t>(status.stx_blksize);
  classic.st_blocks = static_cast<blkcnt_t>(status.stx_blocks);
  classic.st_atim = {status.stx_atime.tv_sec, status.stx_atime.tv_nsec};
  classic.st_mtim = {status.stx_mtime.tv_sec, status.stx_mtime.tv_nsec};
  classic.st_ctim = {status.stx_ctime.tv_sec, status.stx_ctime.tv_nsec};
  return classic;
}

SystemResult<void> createFoldersNoLinks(std::string_view absolutePath,
                                        const std::function<int(int descriptor)>& sync) {
  const auto components = walkablePathPieces(absolutePath);
  if (!components) return std::unexpected(EINVAL);
  const auto flush = [&](int descriptor) -> SystemResult<void> {
    int result;
    do {
      result = sync ? sync(descriptor) : ::fsync(descriptor);
    } while (result != 0 && errno == EINTR);
    if (result != 0) return std::unexpected(errno);
    return {};
  };
  // Opened for reading rather than with O_PATH, because fsync refuses an O_PATH descriptor and
  // this folder may have to be flushed.
  auto parent = openNoLinks("/", O_RDONLY | O_DIRECTORY);
  if (!parent) return std::unexpected(parent.error());
  for (const std::string_view component : *components) {
    const TerminatedName name(component);
    bool created = true;
    // EEXIST is no failure yet: the folder may have been there before or been made by another
    // process just now. Such a folder keeps its mode and is not flushed here.
    if (::mkdirat(parent->get(), name.c_str(), 0700) != 0) {
      if (errno != EEXIST) return std::unexpected(errno);
      created = false;
    }
    auto folder = openDirectoryAt(parent->get(), component);
    // A component that was already there but cannot be entered is reported as EEXIST, whatever the
    // open said; for a folder made here the open's own error is kept.
    if (!folder) return std::unexpected(created ? folder.error() : EEXIST);
    if (created) {
      // The umask may have taken bits away; a folder made here is exactly 0700.
      if (::fchmod(folder->get(), 0700) != 0) return std::unexpected(errno);
      // For "/a/b/c" where only "/a" exists, the flushes run b, a, then c, b: each new folder
      // first, then the one holding its name.
      if (auto synced = flush(folder->get()); !synced) return synced;
      if (auto synced = flush(parent->get()); !synced) return synced;
    }
    *parent = std::move(*folder);
  }
  return {};
}

SystemResult<void> writeAll(int descriptor, std::string_view bytes) {
  // After a short write only the rest is sent: 4 of 10 bytes written leaves 6. Empty input
  // succeeds without a call.
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return std::unexpected(errno);
    // Without this, a write that keeps returning 0 would loop forever.
    if (written == 0) return std::unexpected(EIO);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

namespace {

// Nanoseconds since 1970 in 64 bits reach from 1677 to 2262; a file may be
// dated anywhere in 64-bit seconds. Beyond that range the nearest end of the
// clock stands in, which ages the same: a date past 2262 is in the future
// (0 days old) and one before 1677 is old, however far.
std::chrono::system_clock::time_point clockTime(std::int64_t seconds, std::int64_t nanoseconds) {
  using Clock = std::chrono::system_clock;
  std::int64_t ticks;
  // 10,000,000,000 seconds times a billion exceeds 64 bits, so that date becomes the clock's
  // latest moment. Before 1970 the nanoseconds still count forward: -1 second and 500,000,000
  // nanoseconds give -500,000,000 ticks.
  if (__builtin_mul_overflow(seconds, std::int64_t{1'000'000'000}, &ticks) ||
      __builtin_add_overflow(ticks, nanoseconds, &ticks)) {
    return seconds < 0 ? Clock::time_point::min() : Clock::time_point::max();
  }
  // On a clock coarser than nanoseconds, floor rounds toward the past on both sides of 1970, where
  // a plain cast would round toward 1970.
  return Clock::time_point(std::chrono::floor<Clock::duration>(std::chrono::nanoseconds(ticks)));
}

}  // namespace

std::chrono::system_clock::time_point modificationTime(const struct stat& status) {
  return clockTime(status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
}

}  // namespace quarvel
