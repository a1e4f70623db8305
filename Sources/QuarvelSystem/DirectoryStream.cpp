#include "QuarvelSystem/DirectoryStream.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace quarvel {

namespace {

// As large as the C library's own directory buffer: a folder of a few
// hundred entries is read in one call.
constexpr std::size_t bufferSize = 32768;

}  // namespace

DirectoryStream::DirectoryStream(FileDescriptor directory)
    : directory_(std::move(directory)), buffer_(new char[bufferSize]) {}

SystemResult<DirectoryStream> DirectoryStream::open(FileDescriptor directory) {
  struct stat status;
  if (::fstat(directory.get(), &status) != 0) return std::unexpected(errno);
  return open(std::move(directory), status);
}

SystemResult<DirectoryStream> DirectoryStream::open(FileDescriptor directory,
                                                    const struct stat& status) {
  if (!S_ISDIR(status.st_mode)) return std::unexpected(ENOTDIR);  // closed on return
  return DirectoryStream(std::move(directory));
}

SystemResult<DirectoryStream> DirectoryStream::open(FileDescriptor directory,
                                                    const struct statx& status) {
  if (!S_ISDIR(status.stx_mode)) return std::unexpected(ENOTDIR);  // closed on return
  return DirectoryStream(std::move(directory));
}

SystemResult<std::optional<DirectoryEntry>> DirectoryStream::next() {
  while (true) {
    if (offset_ >= filled_) {
      if (ended_) return std::optional<DirectoryEntry>();
      const ssize_t read = ::getdents64(directory_.get(), buffer_.get(), bufferSize);
      if (read < 0) {
        // A folder removed while it is read lists as ended, as readdir has it.
        if (errno == ENOENT) {
          ended_ = true;
          return std::optional<DirectoryEntry>();
        }
        return std::unexpected(errno);
      }
      if (read == 0) {
        ended_ = true;
        return std::optional<DirectoryEntry>();
      }
      filled_ = static_cast<std::size_t>(read);
      offset_ = 0;
    }
    // The kernel aligns every record for this structure.
    const auto* record = reinterpret_cast<const dirent64*>(buffer_.get() + offset_);
    offset_ += record->d_reclen;
    const std::string_view name(record->d_name);
    if (name == "." || name == "..") continue;
    return std::optional<DirectoryEntry>(DirectoryEntry{name, record->d_type});
  }
}

}  // namespace quarvel
