#pragma once

#include <string_view>

#include "QuarvelSystem/FileDescriptor.h"
#include "QuarvelSystem/SystemResult.h"

namespace quarvel {

// Opens the folder at `relative` below the open folder `root`, read-only and
// close-on-exec, with no symbolic link in any component, without leaving
// `root` and without crossing a mount: openat2 with RESOLVE_BENEATH,
// RESOLVE_NO_SYMLINKS and RESOLVE_NO_XDEV, or, where the kernel lacks it, one
// component at a time with O_NOFOLLOW. `relative` is one or more plain names
// joined by "/"; an empty piece, "." or ".." is EINVAL.
SystemResult<FileDescriptor> openFolderBeneath(int root, std::string_view relative);

}  // namespace quarvel
