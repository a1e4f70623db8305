#include "QuarvelSystem/DirectoryStream.h"

#include <cerrno>
#include <utility>

namespace quarvel {

SystemResult<DirectoryStream> DirectoryStream::open(FileDescriptor directory) {
  DIR* stream = ::fdopendir(directory.get());
  if (stream == nullptr) return std::unexpected(errno);
  directory.release();  // the stream owns it now
  return DirectoryStream(stream);
}

DirectoryStream::DirectoryStream(DirectoryStream&& other) noexcept
    : stream_(std::exchange(other.stream_, nullptr)) {}

DirectoryStream& DirectoryStream::operator=(DirectoryStream&& other) noexcept {
  if (this != &other) {
    if (stream_ != nullptr) ::closedir(stream_);
    stream_ = std::exchange(other.stream_, nullptr);
  }
  return *this;
}

DirectoryStream::~DirectoryStream() {
  if (stream_ != nullptr) ::closedir(stream_);
}

int DirectoryStream::descriptor() const {
  return ::dirfd(stream_);
}

SystemResult<std::optional<DirectoryEntry>> DirectoryStream::next() {
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(stream_);
    if (entry == nullptr) {
      if (errno != 0) return std::unexpected(errno);
      return std::optional<DirectoryEntry>();
    }
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    return std::optional<DirectoryEntry>(DirectoryEntry{name, entry->d_type});
  }
}

}  // namespace quarvel
