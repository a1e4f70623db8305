#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

#include "QuarvelSystem/FileDescriptor.h"
#include "QuarvelSystem/SystemResult.h"

namespace quarvel {

class DiagnosticCancellation;

// Descriptor-relative calls that never follow a symbolic link. Every open here
// adds O_CLOEXEC; a failure is the errno of the call that failed.
//
// O_PATH with O_NOFOLLOW makes the system open a trailing symbolic link
// itself, as a descriptor of the link, instead of refusing it. The opens
// below refuse that link with ELOOP like any other; openEntryItself is the
// one that hands out a link's own descriptor, for a caller that asks for it.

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

// An O_PATH descriptor of the entry itself, whatever it is: a symbolic link
// gives its own descriptor, never its target's (for readlinkat or statx with
// an empty name). EINVAL for a name that openAt would refuse.
SystemResult<FileDescriptor> openEntryItself(int directory, std::string_view name);

// openAt read-only as a directory.
SystemResult<FileDescriptor> openDirectoryAt(int directory, std::string_view name);

// fstatat with AT_SYMLINK_NOFOLLOW: a link reports itself, never its target.
SystemResult<struct stat> statAt(int directory, std::string_view name);

SystemResult<struct stat> statOf(int descriptor);

// statx of one name inside a directory: never follows a link and never
// triggers an automount, so a walk past an automount point mounts nothing.
// The basic fields and the mount id are always asked for; `extraMask` adds
// more (STATX_BTIME). EINVAL for a name that openAt would refuse.
SystemResult<struct statx> statxAt(int directory, std::string_view name,
                                   unsigned int extraMask = 0);

// statxAt answered from what the kernel holds (AT_STATX_DONT_SYNC): the
// reading of a mount point is its mounted root as the kernel keeps it, so no
// request reaches the file system mounted there, however late it answers. On
// a local volume it is the full status; a network or user-space file system
// may answer with attributes out of date (WalkMount reads those again).
SystemResult<struct statx> statxHeldAt(int directory, std::string_view name,
                                       unsigned int extraMask = 0);

// statx of an open descriptor, with the same fields as statxAt.
SystemResult<struct statx> statxOf(int descriptor, unsigned int extraMask = 0);

// The one rule by which every walk stays on its volume: `child` (an entry
// read by statxAt, or a folder just opened) lies across a mount boundary from
// `parent` when it sits on another device, on another mount, or is itself
// the root of a mount or an automount point. A bind mount of a folder of the
// same file system keeps the device number, so comparing devices alone would
// walk into it. Checked on the entry before opening it (opening an automount
// point mounts it) and on the folder once opened (a mount may have appeared).
// Inline: a walk asks it of every entry, and the parent's fields stay in
// registers across a folder's entries.
inline bool crossesMount(const struct statx& parent, const struct statx& child) {
  if (((parent.stx_dev_major ^ child.stx_dev_major) |
       (parent.stx_dev_minor ^ child.stx_dev_minor)) != 0) {
    return true;
  }
  // An automount point not yet mounted sits on its parent's mount, but
  // entering it would mount what lies behind it.
  constexpr std::uint64_t boundaries = STATX_ATTR_MOUNT_ROOT | STATX_ATTR_AUTOMOUNT;
  if ((child.stx_attributes_mask & child.stx_attributes & boundaries) != 0) return true;
  // Mount ids are compared only when both readings carry one.
  return (parent.stx_mask & child.stx_mask & STATX_MNT_ID) != 0 &&
         parent.stx_mnt_id != child.stx_mnt_id;
}

// The same mount, not only the same file system: a rename never crosses one,
// and two bind mounts of one file system share a device. Unlike crossesMount,
// a mount's own root counts as on its mount.
bool sameMount(const struct statx& a, const struct statx& b);

// The classic status of a statx answer, for code that reasons on struct stat.
struct stat statusOf(const struct statx& status);

// Creates the missing folders of an absolute path with mode 0700, one
// component at a time relative to its parent, never through a link. Each
// folder it makes is synced, and so is the folder that holds its name, so a
// folder it made is on disk when it returns. EEXIST when a component exists
// but is no folder it may enter (a link, a file, no search permission);
// otherwise the errno of the call that failed. `sync` stands for fsync
// (empty: fsync itself), so that tests can watch the syncs.
SystemResult<void> createFoldersNoLinks(std::string_view absolutePath,
                                        const std::function<int(int descriptor)>& sync = {});

// Writes every byte, going on after short writes and interruptions; the
// errno of the first failure (EIO if the system wrote nothing).
SystemResult<void> writeAll(int descriptor, std::string_view bytes);

// The modification time on the system clock. A date the clock cannot hold
// (after 2262 or before 1677) becomes its latest or earliest moment instead
// of wrapping: still in the future, or still long past. Ages that must be
// exact for any date are computed from the seconds themselves
// (ModificationTime).
std::chrono::system_clock::time_point modificationTime(const struct stat& status);

}  // namespace quarvel
