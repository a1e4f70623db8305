/*
 * Opens a path below a folder with one openat2 call, so the kernel applies the limits during the
 * walk itself and leaves no gap between a check and the open.
 */
#include "QuarvelApplications/BeneathOpen.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace quarvel {

SystemResult<FileDescriptor> openBeneath(int folder, std::string_view relativePath, int flags) {
  // An embedded NUL would silently shorten the path at c_str().
  if (relativePath.empty() || relativePath.starts_with('/') ||
      relativePath.find('\0') != std::string_view::npos) {
    return std::unexpected(EINVAL);
  }
  const std::string path(relativePath);
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC | O_NOFOLLOW);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
  // EAGAIN: a rename raced the resolution; a few more tries, not endless ones.
  long fd = -1;
  for (int attempt = 0; attempt < 8; ++attempt) {
    fd = ::syscall(SYS_openat2, folder, path.c_str(), &how, sizeof how);
    if (fd >= 0 || (errno != EINTR && errno != EAGAIN)) break;
  }
  // After eight tries the last error stands, so a caller can still receive EAGAIN or EINTR.
  if (fd < 0) return std::unexpected(errno);
  return FileDescriptor(static_cast<int>(fd));
}

}  // namespace quarvel
