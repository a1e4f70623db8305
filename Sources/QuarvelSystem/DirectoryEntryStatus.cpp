#include "QuarvelSystem/DirectoryEntryStatus.h"

#include <fcntl.h>

#include <cerrno>

namespace quarvel {

SystemResult<struct stat> statEntry(const DirectoryStream& stream, const DirectoryEntry& entry) {
  struct stat status;  // filled in whole by a successful call
  if (::fstatat(stream.descriptor(), entry.name.data(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::unexpected(errno);
  }
  return status;
}

SystemResult<struct statx> statxEntry(int directory, std::string_view name) {
  struct statx status;  // filled in by a successful call
  if (const int error = statxEntryInto(directory, name, status); error != 0) {
    return std::unexpected(error);
  }
  return status;
}

}  // namespace quarvel
