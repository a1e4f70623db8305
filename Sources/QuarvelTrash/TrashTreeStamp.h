#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "QuarvelEngine/FileIdentity.h"
#include "QuarvelSystem/SystemResult.h"

namespace quarvel {

// The fingerprint of one file-system entry, taken from one statx that follows
// no link and triggers no automount. Every step after a review compares
// stamps field by field; since the status-change time is part of it, a change
// of permissions, owner, attributes or link count makes a stamp differ too.
struct TrashTreeStamp {
  FileIdentity identity;
  std::uint16_t mode = 0;   // type and permission bits
  std::uint32_t flags = 0;  // the statx attribute word, as far as the file system reports it
  std::int64_t bytes = 0;   // a file's length, a folder's size as reported, a link's length
  std::optional<std::string> symbolicLinkTarget;  // links only
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanos = 0;
  std::int64_t changedSeconds = 0;
  std::int64_t changedNanos = 0;

  bool operator==(const TrashTreeStamp&) const = default;

  // Equal in every field but the link target: what a fresh statx, which
  // reads no target, must match of a reviewed stamp.
  bool sameApartFromLinkTarget(const TrashTreeStamp& other) const;

  // The stamp of a statx answer, without a link target.
  static TrashTreeStamp of(const struct statx& status);

  // The entry `name` inside an open folder, through statxAt. A link's target
  // is not read here.
  static SystemResult<TrashTreeStamp> at(int directory, std::string_view name);

  // An open file or folder, through statxOf.
  static SystemResult<TrashTreeStamp> ofOpen(int descriptor);

  // Immutable or append-only: nothing of this system unlocks such an entry.
  static bool locked(const struct statx& status);
  bool locked() const;

  // The same object as this stamp's: same identity, same file type. What a
  // mover checks right before it acts on a name, so that an entry swapped
  // in after the last full check is never taken instead.
  bool sameEntry(const TrashTreeStamp& now) const {
    return identity == now.identity && (mode & S_IFMT) == (now.mode & S_IFMT);
  }

  bool isDirectory() const { return S_ISDIR(mode); }
  bool isRegularFile() const { return S_ISREG(mode); }
  bool isSymbolicLink() const { return S_ISLNK(mode); }
};

}  // namespace quarvel
