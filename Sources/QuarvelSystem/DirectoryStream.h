#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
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
  // stream has ended: what it did not list is lost to the reader. Asked for
  // every entry of a walk, so it is read here; only filling the buffer again
  // is a call.
  SystemResult<std::optional<DirectoryEntry>> next() {
    constexpr std::size_t header = offsetof(dirent64, d_name);
    while (true) {
      if (offset_ >= filled_) {
        if (const int error = refill(); error != 0) return fail(error);
        if (offset_ >= filled_) return std::optional<DirectoryEntry>();  // the end
      }
      // A record must hold its header and a NUL-terminated name, stay inside
      // what was read, and leave the next one aligned as the kernel aligns it.
      const std::size_t left = filled_ - offset_;
      if (left < header + 1) return fail(EIO);
      const auto* record = reinterpret_cast<const dirent64*>(buffer_.get() + offset_);
      const std::size_t length = record->d_reclen;
      if (length < header + 1 || length > left || length % alignof(dirent64) != 0) {
        return fail(EIO);
      }
      const auto* end =
          static_cast<const char*>(std::memchr(record->d_name, '\0', length - header));
      if (end == nullptr) return fail(EIO);
      offset_ += length;
      // The NUL just found ends the name: no second scan for it.
      const std::string_view name(record->d_name, static_cast<std::size_t>(end - record->d_name));
      if (name == "." || name == "..") continue;
      return std::optional<DirectoryEntry>(DirectoryEntry{name, record->d_type});
    }
  }

 private:
  explicit DirectoryStream(FileDescriptor directory);

  ssize_t read();
  // Reads the next records into the emptied buffer: 0 when there are some
  // or the folder has ended (nothing left in the buffer), or an errno.
  int refill();
  SystemResult<std::optional<DirectoryEntry>> fail(int error);

  FileDescriptor directory_;
  RecordReader reader_;  // empty: getdents64
  std::unique_ptr<char[]> buffer_;
  std::size_t filled_ = 0;  // bytes of records in the buffer
  std::size_t offset_ = 0;  // the next record
  bool ended_ = false;
};

}  // namespace quarvel
