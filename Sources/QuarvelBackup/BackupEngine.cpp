/*
 * Decides whether a folder may be trusted for backups and whether its volume has room.
 * trustedDirectory opens the path without links and then checks the open descriptor, so the folder
 * that was checked is the one the caller receives; directory reduces its answer to an error code,
 * and sameDirectory builds on directory. The checks stop at the first failure, so their order
 * settles which problem is named when several apply.
 */
#include "QuarvelBackup/BackupEngine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <optional>
#include <string>

#include "QuarvelSystem/FileLockFlags.h"
#include "QuarvelSystem/FileSystem.h"

namespace quarvel {
namespace {

// Volume, ownership, permissions and flags of an opened folder; what the
// first failed check found.
std::optional<BackupDestinationProblem> distrust(int folder, const FileSafetyCalls& calls) {
  // A check that cannot be made counts against the folder: it returns unknown and never passes by
  // default.
  const auto status = statOf(folder);
  if (!status) return BackupDestinationProblem::unknown;
  if (!S_ISDIR(status->st_mode)) return BackupDestinationProblem::notFound;
  const auto local = calls.localVolume(folder);
  if (!local) return BackupDestinationProblem::unknown;
  if (!*local) return BackupDestinationProblem::notLocal;
  struct statvfs statistics {};
  if (calls.fstatvfs(folder, &statistics) != 0) return BackupDestinationProblem::unknown;
  if ((statistics.f_flag & ST_RDONLY) != 0) return BackupDestinationProblem::readOnly;
  if (status->st_uid != ::geteuid()) return BackupDestinationProblem::notOwned;
  // 022 holds the write bits of group and others: 0755 & 022 is 0 and passes, while 0775 & 022 is
  // 020 and is refused.
  if ((status->st_mode & 022) != 0) return BackupDestinationProblem::sharedWrite;
  const auto flags = lockFlagsOf(folder);
  if (!flags) return BackupDestinationProblem::unknown;
  if (flags->locked()) return BackupDestinationProblem::locked;
  return std::nullopt;
}

}  // namespace

std::expected<FileDescriptor, BackupDestinationProblem> BackupEngine::trustedDirectory(
    std::string_view path, const FileSafetyCalls& calls) {
  // A file URL always carries an absolute path.
  if (!path.starts_with('/') || path.find('\0') != std::string_view::npos) {
    // A relative path would depend on the working directory, and a NUL would cut the path short in
    // the system call.
    return std::unexpected(BackupDestinationProblem::notFound);
  }
  // Linux has no cloud-synchronised items to ask about, so that check is a
  // no-op here.
  auto folder = openNoLinks(path, O_RDONLY | O_DIRECTORY);
  if (!folder) {
    // A link as the last name is not followed, so it is "not a folder".
    struct stat last {};
    // This lookup only picks the reason; the folder is refused whatever it finds. A link to an
    // existing folder is thus named linkOnPath instead of notFound.
    if (folder.error() == ENOTDIR && ::lstat(std::string(path).c_str(), &last) == 0 &&
        S_ISLNK(last.st_mode)) {
      return std::unexpected(BackupDestinationProblem::linkOnPath);
    }
    return std::unexpected(
        problemOfOpening(folder.error()).value_or(BackupDestinationProblem::unknown));
  }
  if (const auto problem = distrust(folder->get(), calls)) return std::unexpected(*problem);
  // Comes last, so accessControl, and with it the unsupported error of directory, is reported only
  // for a folder that passed everything else.
  if (!noACL(folder->get(), calls)) return std::unexpected(BackupDestinationProblem::accessControl);
  return std::move(*folder);
}

std::expected<FileDescriptor, BackupError> BackupEngine::directory(std::string_view path,
                                                                   const FileSafetyCalls& calls) {
  auto folder = trustedDirectory(path, calls);
  if (!folder) {
    return std::unexpected(folder.error() == BackupDestinationProblem::accessControl
                               ? BackupError::unsupported
                               : BackupError::destination);
  }
  return std::move(*folder);
}

std::expected<void, BackupError> BackupEngine::noACL(int descriptor, const FileSafetyCalls& calls) {
  if (accessControlEntries(descriptor, calls.fgetxattr) != AccessControlEntries::none) {
    return std::unexpected(BackupError::unsupported);
  }
  return {};
}

std::expected<bool, BackupError> BackupEngine::sameDirectory(std::string_view path, int descriptor,
                                                             const FileSafetyCalls& calls) {
  const auto opened = directory(path, calls);
  if (!opened) return std::unexpected(opened.error());
  const auto first = statOf(opened->get());
  const auto second = statOf(descriptor);
  // Both numbers are needed, since an inode identifies a folder only within its device. Both
  // folders are still open here, so neither inode can be reused during the comparison. A failed
  // stat gives false, not an error.
  return first && second && first->st_dev == second->st_dev && first->st_ino == second->st_ino;
}

std::expected<void, BackupError> BackupEngine::space(int descriptor, std::int64_t bytes,
                                                     const FileSafetyCalls& calls) {
  struct statvfs statistics {};
  // A negative size is refused before the cast below, which would turn it into a huge unsigned
  // number.
  if (bytes < 0 || calls.fstatvfs(descriptor, &statistics) != 0) {
    return std::unexpected(BackupError::space);
  }
  std::uint64_t available = 0;
  // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. A product beyond
  // 64 bits is held at the maximum, because a wrapped one could make a huge volume look full.
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(statistics.f_frsize),
                             static_cast<std::uint64_t>(statistics.f_bavail), &available)) {
    available = std::numeric_limits<std::uint64_t>::max();
  }
  const auto wanted = static_cast<std::uint64_t>(bytes);
  // The first test keeps the unsigned subtraction from wrapping. With 100 MiB available, writing
  // 36 MiB leaves exactly the 64 MiB margin and is accepted; one byte more is refused.
  if (available < wanted || available - wanted < static_cast<std::uint64_t>(spaceMargin)) {
    return std::unexpected(BackupError::space);
  }
  return {};
}

}  // namespace quarvel
