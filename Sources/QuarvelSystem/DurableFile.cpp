/*
 * Puts bytes under a name in an open folder by way of a hidden staging file: create it, set its
 * mode, write, flush, lock if asked, rename, then flush the folder. Both public methods run this
 * one path and differ in whether an existing name may be replaced, whether the file is locked, and
 * whether the open descriptor goes back to the caller or is closed.
 */
#include "QuarvelSystem/DurableFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "QuarvelCore/Uuid.h"
#include "QuarvelSystem/FileSystem.h"

namespace quarvel {
namespace {

// A call that fails without setting errno, such as a write that returns 0, is reported as EIO, so
// an error is never 0. Clearing errno before such a call keeps an older value from being taken for
// its reason.
int failedErrno() {
  return errno != 0 ? errno : EIO;
}

SystemResult<void> fill(int file, std::string_view bytes, mode_t mode,
                        const FileSafetyCalls& calls) {
  // The umask may have taken bits away; the file has exactly the mode asked.
  if (::fchmod(file, mode) != 0) return std::unexpected(failedErrno());
  // Each pass drops what was accepted: if 4 of 10 bytes go out, the next write gets the remaining
  // 6. Empty input writes nothing but is still flushed.
  while (!bytes.empty()) {
    errno = 0;
    const ssize_t written = calls.write(file, bytes.data(), bytes.size());
    if (written <= 0) return std::unexpected(failedErrno());
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  errno = 0;
  // The contents must be flushed before the rename, or a crash could leave the final name on
  // incomplete data.
  if (calls.fsync(file) != 0) return std::unexpected(failedErrno());
  return {};
}

SystemResult<FileDescriptor> write(int folder, std::string_view name, std::string_view bytes,
                                   mode_t mode, std::string_view stagingId, bool replace, bool lock,
                                   const FileSafetyCalls& calls) {
  const std::string target(name);
  const auto unsafe = [](std::string_view piece) {
    // The explicit length 2 keeps the NUL in the searched set; a plain literal would end before
    // it.
    return piece.empty() || piece == "." || piece == ".." ||
           piece.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos;
  };
  if (unsafe(target) || (!stagingId.empty() && unsafe(stagingId))) {
    return std::unexpected(EINVAL);
  }
  const std::string staging =
      std::string(DurableFile::stagingPrefix) +
      (stagingId.empty() ? Uuid::unique().toString() : std::string(stagingId));
  // With a caller's stagingId, a hidden file of that name left from before gives EEXIST here and
  // stays untouched.
  auto file = openAt(folder, staging, O_WRONLY | O_CREAT | O_EXCL, mode);
  if (!file) return std::unexpected(file.error());

  auto written = fill(file->get(), bytes, mode, calls);
  // The lock belongs to the open file, not to its name, so it survives the rename and passes on
  // with the returned descriptor.
  if (written && lock && ::flock(file->get(), LOCK_EX | LOCK_NB) != 0) {
    written = std::unexpected(failedErrno());
  }
  // The kernel tests for an existing target as part of the rename, so no other writer can slip in
  // between test and rename.
  if (written && ::renameat2(folder, staging.c_str(), folder, target.c_str(),
                             replace ? 0 : RENAME_NOREPLACE) != 0) {
    written = std::unexpected(failedErrno());
  }
  if (!written) {
    ::unlinkat(folder, staging.c_str(), 0);
    return std::unexpected(written.error());
  }
  // The new name is durable only once the folder itself is flushed.
  errno = 0;
  if (calls.fsync(folder) != 0) return std::unexpected(failedErrno());
  return std::move(*file);
}

}  // namespace

SystemResult<void> DurableFile::create(int folder, std::string_view name, std::string_view bytes,
                                       mode_t mode, const FileSafetyCalls& calls,
                                       std::string_view stagingId) {
  auto written = write(folder, name, bytes, mode, stagingId, false, false, calls);
  if (!written) return std::unexpected(written.error());
  return {};
}

SystemResult<FileDescriptor> DurableFile::createLocked(int folder, std::string_view name,
                                                       std::string_view bytes, mode_t mode,
                                                       std::string_view stagingId, bool replace,
                                                       const FileSafetyCalls& calls) {
  return write(folder, name, bytes, mode, stagingId, replace, true, calls);
}

}  // namespace quarvel
