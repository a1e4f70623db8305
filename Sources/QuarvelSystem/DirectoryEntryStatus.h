#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include "QuarvelSystem/DirectoryStream.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/SystemResult.h"

namespace quarvel {

// fstatat with AT_SYMLINK_NOFOLLOW of an entry just read from a stream,
// relative to that stream's descriptor. The entry's name still points into
// the stream's own NUL-terminated record, so no copy of it is made: walks
// that stat every entry of large trees spend nothing on the name.
SystemResult<struct stat> statEntry(const DirectoryStream& stream, const DirectoryEntry& entry);

// The first reading of an entry a walk meets, relative to `directory`, as
// statxHeldAt makes it (no link followed, no automount, basic fields and the
// mount id, from what the kernel holds): a mount point reads as its mounted
// root without a request to that file system. Walks on a volume that is not
// local read the entries on their own mount a second time (walkEntryInto).
// `name` must be followed by a NUL, as a stream's own names are.
SystemResult<struct statx> statxEntry(int directory, std::string_view name);

// The same, written straight into `status`: 0, or the error (`status` then
// holds nothing usable). For walks that stat every entry: a status handed
// back by value is copied or cleared first, which costs as much as the rest
// of the entry's handling in user space.
inline int statxEntryInto(int directory, std::string_view name, struct statx& status) {
  if (::statx(directory, name.data(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC,
              STATX_BASIC_STATS | STATX_MNT_ID, &status) != 0) {
    return errno;
  }
  return 0;
}

// An entry's status as a walk reads it (WalkMount::entry) for the walks that
// read every entry: the first reading, and a second one in full only for an
// entry on the mount of `folder` (the folder being read) when the walk's
// volume is not `local`. An entry across the mount keeps its first reading.
inline int walkEntryInto(int directory, std::string_view name, const struct statx& folder,
                         bool local, struct statx& status) {
  if (const int error = statxEntryInto(directory, name, status); error != 0) return error;
  if (local || crossesMount(folder, status)) return 0;
  if (::statx(directory, name.data(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
              STATX_BASIC_STATS | STATX_MNT_ID, &status) != 0) {
    return errno;
  }
  return 0;
}

}  // namespace quarvel
