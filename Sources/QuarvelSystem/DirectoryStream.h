#pragma once

#include <dirent.h>

#include <optional>
#include <string_view>

#include "QuarvelSystem/FileDescriptor.h"
#include "QuarvelSystem/SystemResult.h"

namespace quarvel {

struct DirectoryEntry {
  std::string_view name;            // valid until the next read of the stream
  unsigned char type = DT_UNKNOWN;  // d_type; a hint only, fstatat is the truth
};

// Owns a directory stream made with fdopendir. Closing the stream closes the
// descriptor it was made from.
class DirectoryStream {
 public:
  // Takes the descriptor; when the stream cannot be made the descriptor is
  // closed before returning.
  static SystemResult<DirectoryStream> open(FileDescriptor directory);

  DirectoryStream(DirectoryStream&& other) noexcept;
  DirectoryStream& operator=(DirectoryStream&& other) noexcept;
  DirectoryStream(const DirectoryStream&) = delete;
  DirectoryStream& operator=(const DirectoryStream&) = delete;
  ~DirectoryStream();

  // The descriptor under the stream, for fstatat and openat relative to it.
  int descriptor() const;

  // The next entry other than "." and "..", no value at the end, or the errno
  // of a failed read.
  SystemResult<std::optional<DirectoryEntry>> next();

 private:
  explicit DirectoryStream(DIR* stream) : stream_(stream) {}
  DIR* stream_ = nullptr;
};

}  // namespace quarvel
