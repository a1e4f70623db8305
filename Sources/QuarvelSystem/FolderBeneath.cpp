/*
 * Opens a folder below an open root in stages: the path text is checked, openat2 then resolves it
 * in one call, and only ENOSYS leads to the walk by component. The walk has no test of its own for
 * "..", so it depends on that check having run.
 */
#include "QuarvelSystem/FolderBeneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "QuarvelSystem/FileSystem.h"

namespace quarvel {
namespace {

bool plainRelativePath(std::string_view path) {
  // A NUL would end the path early at c_str(), so the kernel would open another folder than the
  // one checked.
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  while (true) {
    const auto slash = path.find('/');
    // "a/b" gives "a", then "b"; "/a" and "a/" each give an empty piece and are refused.
    const std::string_view piece = path.substr(0, slash);
    if (piece.empty() || piece == "." || piece == "..") return false;
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
}

// The walk where openat2 is missing; each step checks the mount as the
// kernel's RESOLVE_NO_XDEV would.
SystemResult<FileDescriptor> openByWalk(int root, std::string_view relative) {
  auto base = statxOf(root);
  if (!base) return std::unexpected(base.error());
  FileDescriptor current;
  int parent = root;
  while (true) {
    const auto slash = relative.find('/');
    auto next = openDirectoryAt(parent, relative.substr(0, slash));
    if (!next) return std::unexpected(next.error());
    const auto status = statxOf(next->get());
    if (!status) return std::unexpected(status.error());
    if (crossesMount(*base, *status)) return std::unexpected(EXDEV);
    // `current` owns the descriptor and `parent` only borrows its number, so the caller's `root`
    // is never owned here.
    current = std::move(*next);
    parent = current.get();
    if (slash == std::string_view::npos) return current;
    relative.remove_prefix(slash + 1);
  }
}

}  // namespace

SystemResult<FileDescriptor> openFolderBeneath(int root, std::string_view relative) {
  if (!plainRelativePath(relative)) return std::unexpected(EINVAL);
  const std::string path(relative);
  open_how how{};
  how.flags = static_cast<std::uint64_t>(O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
  long fd;
  do {
    fd = ::syscall(SYS_openat2, root, path.c_str(), &how, sizeof how);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) return FileDescriptor(static_cast<int>(fd));
  // Any other error is final: the walk must not retry a path the kernel refused.
  if (errno != ENOSYS) return std::unexpected(errno);
  return openByWalk(root, relative);
}

}  // namespace quarvel
