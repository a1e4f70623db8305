#pragma once

#include <string_view>

#include "QuarvelSystem/SystemResult.h"

namespace quarvel {

// The Linux counterpart of the BSD immutable and append-only file flags
// (uchg/schg, uappnd/sappnd): the statx attributes of the same names, which
// chattr +i and +a set. Linux has no separate user and system variants.
struct FileLockFlags {
  bool immutable = false;
  bool appendOnly = false;

  bool locked() const { return immutable || appendOnly; }
  bool operator==(const FileLockFlags&) const = default;
};

// The flags of an open file.
SystemResult<FileLockFlags> lockFlagsOf(int descriptor);

// The flags of one name inside a directory, without following a link. EINVAL
// when the name is empty, ".", "..", or holds "/" or a NUL byte.
SystemResult<FileLockFlags> lockFlagsAt(int directory, std::string_view name);

}  // namespace quarvel
