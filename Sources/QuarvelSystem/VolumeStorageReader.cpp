#include "QuarvelSystem/VolumeStorageReader.h"

#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace quarvel {
namespace {

// An absolute $HOME wins (it is how a session, or a test, moves the home);
// otherwise the user's entry in the password database.
std::optional<std::string> homeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    return std::nullopt;
  }
  return std::string(found->pw_dir);
}

ReaderError errorFor(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return ReaderError::fileReadInvalidFileName;
    case EACCES:
    case EPERM: return ReaderError::fileReadNoPermission;
    default: return ReaderError::fileReadUnknown;
  }
}

}  // namespace

std::expected<StorageSnapshot, ReaderError> VolumeStorageReader::read() {
  auto home = homeFolder();
  if (!home) return std::unexpected(ReaderError::fileReadInvalidFileName);
  struct statvfs attributes;
  if (::statvfs(home->c_str(), &attributes) != 0) return std::unexpected(errorFor(errno));
  // A figure that is missing or does not fit is not a measurement.
  StorageSnapshot snapshot;
  if (attributes.f_frsize == 0 ||
      __builtin_mul_overflow(attributes.f_blocks, attributes.f_frsize, &snapshot.totalBytes) ||
      __builtin_mul_overflow(attributes.f_bavail, attributes.f_frsize, &snapshot.freeBytes)) {
    return std::unexpected(ReaderError::fileReadUnknown);
  }
  return snapshot;
}

}  // namespace quarvel
