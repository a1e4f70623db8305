#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "QuarvelSystem/FileDescriptor.h"
#include "QuarvelSystem/SystemResult.h"

namespace quarvel {

struct DirectoryEntry {
  std::string_view name;            // NUL-terminated; valid until the next read of the stream
  unsigned char type = DT_UNKNOWN;  // d_type; a hint only, fstatat is the truth
};

// Reads the entries of an open folder in the order the file system lists
// them, a buffer of records per system call. It owns the descriptor and
// closes it when it ends.
class DirectoryStream {
 public:
  // getdents64's shape: fills the buffer with records, 0 at the end, -1 and
  // errno on failure. Tests hand the stream records of their own through it.
  using RecordReader = std::function<ssize_t(int descriptor, void* buffer, std::size_t size)>;

  // Takes the descriptor; when it is not a folder it is closed and ENOTDIR
  // answered.
  static SystemResult<DirectoryStream> open(FileDescriptor directory);
  // The same for a descriptor whose status the caller has just read, which
  // spares the walks that stat every folder they open a second reading.
  static SystemResult<DirectoryStream> open(FileDescriptor directory, const struct stat& status);
  static SystemResult<DirectoryStream> open(FileDescriptor directory, const struct statx& status);
  // A stream whose records come from `reader` instead of the system.
  static SystemResult<DirectoryStream> open(FileDescriptor directory, RecordReader reader);

  DirectoryStream(DirectoryStream&&) noexcept = default;
  DirectoryStream& operator=(DirectoryStream&&) noexcept = default;
  DirectoryStream(const DirectoryStream&) = delete;
  DirectoryStream& operator=(const DirectoryStream&) = delete;
  ~DirectoryStream() = default;

  // The descriptor under the stream, for fstatat and openat relative to it.
  int descriptor() const { return directory_.get(); }

  // The next entry other than "." and "..", no value at the end, or the errno
  // of a failed read. A read interrupted by a signal is made again; records
  // that do not fit the buffer they came in answer EIO. After a failure the
  // stream has ended: what it did not list is lost to the reader.
  SystemResult<std::optional<DirectoryEntry>> next();

 private:
  explicit DirectoryStream(FileDescriptor directory);

  ssize_t read();
  SystemResult<std::optional<DirectoryEntry>> fail(int error);

  FileDescriptor directory_;
  RecordReader reader_;  // empty: getdents64
  std::unique_ptr<char[]> buffer_;
  std::size_t filled_ = 0;  // bytes of records in the buffer
  std::size_t offset_ = 0;  // the next record
  bool ended_ = false;
};

}  // namespace quarvel
