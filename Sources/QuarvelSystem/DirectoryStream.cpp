#include "QuarvelSystem/DirectoryStream.h"

#include <cerrno>
#include <cstddef>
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

SystemResult<DirectoryStream> DirectoryStream::open(FileDescriptor directory, RecordReader reader) {
  auto stream = open(std::move(directory));
  if (stream) stream->reader_ = std::move(reader);
  return stream;
}

ssize_t DirectoryStream::read() {
  ssize_t count;
  do {
    count = reader_ ? reader_(directory_.get(), buffer_.get(), bufferSize)
                    : ::getdents64(directory_.get(), buffer_.get(), bufferSize);
  } while (count < 0 && errno == EINTR);
  return count;
}

SystemResult<std::optional<DirectoryEntry>> DirectoryStream::fail(int error) {
  ended_ = true;
  filled_ = offset_ = 0;
  return std::unexpected(error);
}

int DirectoryStream::refill() {
  if (ended_) return 0;
  const ssize_t count = read();
  if (count < 0) {
    // A folder removed while it is read lists as ended, as readdir has it.
    if (errno == ENOENT) {
      ended_ = true;
      return 0;
    }
    return errno;
  }
  if (count == 0) {
    ended_ = true;
    return 0;
  }
  if (static_cast<std::size_t>(count) > bufferSize) return EIO;
  filled_ = static_cast<std::size_t>(count);
  offset_ = 0;
  return 0;
}

}  // namespace quarvel
