#include "QuarvelSystem/FileLockFlags.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "QuarvelSystem/FileSystem.h"

namespace quarvel {

SystemResult<FileLockFlags> lockFlagsOf(int descriptor) {
  struct statx status {};
  if (::statx(descriptor, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_TYPE, &status) != 0) {
    return std::unexpected(errno);
  }
  // A file system that cannot report an attribute cannot set it either.
  const auto reported = status.stx_attributes_mask & status.stx_attributes;
  return FileLockFlags{.immutable = (reported & STATX_ATTR_IMMUTABLE) != 0,
                       .appendOnly = (reported & STATX_ATTR_APPEND) != 0};
}

SystemResult<FileLockFlags> lockFlagsAt(int directory, std::string_view name) {
  // An O_PATH descriptor of the name itself, so that a link reports its own flags.
  auto entry = openEntryItself(directory, name);
  if (!entry) return std::unexpected(entry.error());
  return lockFlagsOf(entry->get());
}

}  // namespace quarvel
