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

SystemResult<std::optional<DirectoryEntry>> DirectoryStream::next() {
  constexpr std::size_t header = offsetof(dirent64, d_name);
  while (true) {
    if (offset_ >= filled_) {
      if (ended_) return std::optional<DirectoryEntry>();
      const ssize_t count = read();
      if (count < 0) {
        // A folder removed while it is read lists as ended, as readdir has it.
        if (errno == ENOENT) {
          ended_ = true;
          return std::optional<DirectoryEntry>();
        }
        return fail(errno);
      }
      if (count == 0) {
        ended_ = true;
        return std::optional<DirectoryEntry>();
      }
      if (static_cast<std::size_t>(count) > bufferSize) return fail(EIO);
      filled_ = static_cast<std::size_t>(count);
      offset_ = 0;
    }
    // A record must hold its header and a NUL-terminated name, stay inside
    // what was read, and leave the next one aligned as the kernel aligns it.
    const std::size_t left = filled_ - offset_;
    if (left < header + 1) return fail(EIO);
    const auto* record = reinterpret_cast<const dirent64*>(buffer_.get() + offset_);
    const std::size_t length = record->d_reclen;
    if (length < header + 1 || length > left || length % alignof(dirent64) != 0) return fail(EIO);
    const auto* end = static_cast<const char*>(std::memchr(record->d_name, '\0', length - header));
    if (end == nullptr) return fail(EIO);
    offset_ += length;
    // The NUL just found ends the name: no second scan for it.
    const std::string_view name(record->d_name, static_cast<std::size_t>(end - record->d_name));
    if (name == "." || name == "..") continue;
    return std::optional<DirectoryEntry>(DirectoryEntry{name, record->d_type});
  }
}

}  // namespace quarvel
