#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "QuarvelMetadataIndex/MetadataIndexError.h"
#include "QuarvelSystem/FileDescriptor.h"
#include "QuarvelSystem/SystemResult.h"

namespace quarvel {

// The verified index folder, held open, with the only four operations that
// touch its files. Every file is opened relative to the folder's descriptor
// without following links and checked (regular, the user's, no group or
// other bits, one link) before its contents are trusted. One owner at a time;
// made for one index operation and dropped at its end.
class SecureIndexDirectory {
 public:
  static constexpr std::string_view indexName = "index.qvx";
  static constexpr std::string_view lockName = "index.lock";
  static constexpr std::string_view temporaryPrefix = ".qvx-temp-";
  // A sealed empty message (12-byte nonce, 16-byte tag) up to 4 MiB.
  static constexpr std::size_t minimumIndexBytes = 28;
  static constexpr std::size_t maximumIndexBytes = 4 * 1024 * 1024;

  // Whether an open folder lies on a local volume; tests stand in a network
  // one.
  using VolumeCheck = std::function<SystemResult<bool>(int descriptor)>;
  static SystemResult<bool> systemVolumeCheck(int descriptor);

  // Opens `root` (an absolute path at least two levels below "/") one piece
  // at a time from "/" without following links, making missing folders with
  // mode 0700 when `create` is true. The folder must be the user's, have no
  // group or other bits and be local.
  static std::expected<SecureIndexDirectory, MetadataIndexError> open(
      std::string_view root, bool create, const VolumeCheck& isLocal = systemVolumeCheck);

  SecureIndexDirectory(SecureIndexDirectory&&) noexcept = default;
  SecureIndexDirectory& operator=(SecureIndexDirectory&&) noexcept = default;

  int fd() const { return fd_.get(); }

  // Whether an entry named "index.qvx" exists, of any type.
  std::expected<bool, MetadataIndexError> hasIndex() const;

  // The whole index file, or no value when there is none.
  std::expected<std::optional<std::string>, MetadataIndexError> read() const;

  // Replaces the index file atomically through a hidden temporary file,
  // synced and renamed into place, then syncs the folder. A failure leaves
  // the previous file as it was and no temporary file behind.
  std::expected<void, MetadataIndexError> write(std::string_view data) const;

  // Runs `body` (returning std::expected<T, MetadataIndexError>) under the
  // folder's advisory lock: exclusive to write, shared to read, never
  // waiting. The body's own error passes through unchanged.
  template <class Body>
  std::invoke_result_t<Body&> locked(bool write, Body&& body) const {
    auto lock = acquireLock(write);
    if (!lock) return std::unexpected(lock.error());
    auto result = body();
    releaseLock(*lock);
    return result;
  }

 private:
  explicit SecureIndexDirectory(FileDescriptor fd) : fd_(std::move(fd)) {}

  std::expected<FileDescriptor, MetadataIndexError> acquireLock(bool write) const;
  static void releaseLock(FileDescriptor& lock);

  FileDescriptor fd_;
};

}  // namespace quarvel
