#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdint>

namespace quarvel {

// The (device, inode) pair by which a folder or item is recognised again
// before any careful step. Two hard links to one file have equal identities.
struct FileIdentity {
  std::uint64_t device = 0;  // st_dev, kept whole (Linux dev_t is 64-bit)
  std::uint64_t inode = 0;   // st_ino

  static FileIdentity of(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
  }
  // The same pair from statx, the device encoded as st_dev is.
  static FileIdentity of(const struct statx& status) {
    return {static_cast<std::uint64_t>(makedev(status.stx_dev_major, status.stx_dev_minor)),
            static_cast<std::uint64_t>(status.stx_ino)};
  }

  bool operator==(const FileIdentity&) const = default;
};

}  // namespace quarvel
