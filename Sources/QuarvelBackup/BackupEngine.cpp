#include "QuarvelBackup/BackupEngine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

#include "QuarvelSystem/FileLockFlags.h"
#include "QuarvelSystem/FileSystem.h"

namespace quarvel {
namespace {

// Ownership, permissions, flags and volume of an opened folder.
bool trustworthy(int folder, const FileSafetyCalls& calls) {
  const auto status = statOf(folder);
  if (!status || !S_ISDIR(status->st_mode)) return false;
  if (status->st_uid != ::geteuid() || (status->st_mode & 022) != 0) return false;
  const auto flags = lockFlagsOf(folder);
  if (!flags || flags->locked()) return false;
  const auto local = calls.localVolume(folder);
  if (!local || !*local) return false;
  struct statvfs statistics {};
  return calls.fstatvfs(folder, &statistics) == 0 && (statistics.f_flag & ST_RDONLY) == 0;
}

}  // namespace

std::expected<FileDescriptor, BackupError> BackupEngine::directory(std::string_view path,
                                                                   const FileSafetyCalls& calls) {
  // A file URL always carries an absolute path.
  if (!path.starts_with('/') || path.find('\0') != std::string_view::npos) {
    return std::unexpected(BackupError::destination);
  }
  // Linux has no cloud-synchronised items to ask about, so that check is a
  // no-op here.
  auto folder = openNoLinks(path, O_RDONLY | O_DIRECTORY);
  if (!folder || !trustworthy(folder->get(), calls))
    return std::unexpected(BackupError::destination);
  if (auto clean = noACL(folder->get(), calls); !clean) return std::unexpected(clean.error());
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
  return first && second && first->st_dev == second->st_dev && first->st_ino == second->st_ino;
}

std::expected<void, BackupError> BackupEngine::space(int descriptor, std::int64_t bytes,
                                                     const FileSafetyCalls& calls) {
  struct statvfs statistics {};
  if (bytes < 0 || calls.fstatvfs(descriptor, &statistics) != 0) {
    return std::unexpected(BackupError::space);
  }
  std::uint64_t available = 0;
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(statistics.f_frsize),
                             static_cast<std::uint64_t>(statistics.f_bavail), &available)) {
    available = std::numeric_limits<std::uint64_t>::max();
  }
  const auto wanted = static_cast<std::uint64_t>(bytes);
  if (available < wanted || available - wanted < static_cast<std::uint64_t>(spaceMargin)) {
    return std::unexpected(BackupError::space);
  }
  return {};
}

}  // namespace quarvel
