#pragma once

#include <string_view>

#include "QuarvelSystem/FileDescriptor.h"
#include "QuarvelSystem/SystemResult.h"

namespace quarvel {

// Opens a relative path below an open folder, following the links on the way
// only while they stay below that folder and on its mount (openat2 with
// RESOLVE_BENEATH, RESOLVE_NO_MAGICLINKS and RESOLVE_NO_XDEV); the last
// component is never a link. EXDEV for a path that would leave the folder,
// ENOSYS where the kernel cannot keep a resolution beneath a folder.
SystemResult<FileDescriptor> openBeneath(int folder, std::string_view relativePath, int flags);

}  // namespace quarvel
