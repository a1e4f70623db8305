#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include "QuarvelSystem/DirectoryStream.h"
#include "QuarvelSystem/SystemResult.h"

namespace quarvel {

// fstatat with AT_SYMLINK_NOFOLLOW of an entry just read from a stream,
// relative to that stream's descriptor. The entry's name still points into
// the stream's own NUL-terminated record, so no copy of it is made: walks
// that stat every entry of large trees spend nothing on the name.
SystemResult<struct stat> statEntry(const DirectoryStream& stream, const DirectoryEntry& entry);

// The same as statxAt (no link followed, no automount, basic fields and the
// mount id), for walks that must tell whether an entry crosses a mount.
SystemResult<struct statx> statxEntry(const DirectoryStream& stream, const DirectoryEntry& entry);

// The same relative to `directory`, for walks that list a folder first and
// stat its entries afterwards; `name` must be followed by a NUL, as a
// stream's own names are.
SystemResult<struct statx> statxEntry(int directory, std::string_view name);

// The same, written straight into `status`: 0, or the error (`status` then
// holds nothing usable). For walks that stat every entry: a status handed
// back by value is copied or cleared first, which costs as much as the rest
// of the entry's handling in user space.
inline int statxEntryInto(int directory, std::string_view name, struct statx& status) {
  if (::statx(directory, name.data(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
              STATX_BASIC_STATS | STATX_MNT_ID, &status) != 0) {
    return errno;
  }
  return 0;
}

}  // namespace quarvel
