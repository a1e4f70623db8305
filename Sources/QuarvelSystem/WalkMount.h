#pragma once

#include <sys/stat.h>

#include <string_view>

#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/SystemResult.h"

namespace quarvel {

// The mount a walk keeps to, and how it reads the status of its entries
// without ever asking a file system mounted inside it: a mount point's
// status comes from the mounted file system, which may answer late or never
// (a dead network share, a stuck FUSE server), and the walk would wait with
// it although it never enters a mount. So every entry is read first from what
// the kernel holds (statxHeldAt); an entry across the walk's mount keeps that
// reading, which tells it apart and serves for nothing else. An entry on the
// walk's own mount is read a second time, in full, only where that mount's
// file system is not local (its held attributes may be out of date).
class WalkMount {
 public:
  // The mount of the folder open at `folder`, where the walk starts, read
  // from that descriptor. A volume whose kind cannot be read counts as not
  // local.
  static SystemResult<WalkMount> of(int folder);

  WalkMount(const struct statx& folder, bool local) : folder_(folder), local_(local) {}

  // The status of the walk's folder, as read from its descriptor.
  const struct statx& folder() const { return folder_; }
  bool local() const { return local_; }

  // The entry `name` of a folder of the walk open at `directory`, no link
  // followed; `extraMask` as for statxAt.
  SystemResult<struct statx> entry(int directory, std::string_view name,
                                   unsigned int extraMask = 0) const;

  // Whether an entry's reading lies across the walk's mount (crossesMount).
  bool crosses(const struct statx& entry) const { return crossesMount(folder_, entry); }

 private:
  struct statx folder_;
  bool local_;
};

}  // namespace quarvel
