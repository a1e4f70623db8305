#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <string_view>

#include "QuarvelSystem/FileDescriptor.h"
#include "QuarvelSystem/SystemResult.h"

namespace quarvel {

class DiagnosticCancellation;

// Descriptor-relative calls that never follow a symbolic link. Every open here
// adds O_CLOEXEC; a failure is the errno of the call that failed.

// Opens an absolute path with no symbolic link in any component, the last one
// included: openat2 with RESOLVE_NO_SYMLINKS, or, where the kernel lacks it, a
// walk from "/". EINVAL for a relative path, a NUL byte or a ".." piece.
SystemResult<FileDescriptor> openNoLinks(std::string_view absolutePath, int flags, mode_t mode = 0);

// The same refusal of links by opening "/" and then one component at a time
// with O_NOFOLLOW. The components on the way need only search permission, as
// for an ordinary open. ECANCELED when the token is cancelled before a step.
SystemResult<FileDescriptor> openNoLinksByWalk(
    std::string_view absolutePath, int flags, mode_t mode = 0,
    const DiagnosticCancellation* cancellation = nullptr);

// Opens one name inside a directory without following a link there. EINVAL
// when the name is empty, ".", "..", or holds "/" or a NUL byte.
SystemResult<FileDescriptor> openAt(int directory, std::string_view name, int flags,
                                    mode_t mode = 0);

// openAt read-only as a directory.
SystemResult<FileDescriptor> openDirectoryAt(int directory, std::string_view name);

// fstatat with AT_SYMLINK_NOFOLLOW: a link reports itself, never its target.
SystemResult<struct stat> statAt(int directory, std::string_view name);

SystemResult<struct stat> statOf(int descriptor);

// Creates the missing folders of an absolute path with mode 0700, one
// component at a time relative to its parent, never through a link. A
// component that exists but cannot be entered (a link, a file, no permission)
// ends the walk quietly: opening the folder as trusted then refuses it with
// the right error.
SystemResult<void> createFoldersNoLinks(std::string_view absolutePath);

// Writes every byte, going on after short writes and interruptions; the
// errno of the first failure (EIO if the system wrote nothing).
SystemResult<void> writeAll(int descriptor, std::string_view bytes);

std::chrono::system_clock::time_point modificationTime(const struct stat& status);

}  // namespace quarvel
