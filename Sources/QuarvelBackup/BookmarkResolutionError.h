#pragma once

#include <string_view>

namespace quarvel {

// Why a saved folder reference no longer leads to a folder. On Linux the
// reference is the folder's path, so this is all that reading it back can
// fail with; nothing is mounted and nothing is shown to find it.
enum class BookmarkResolutionError {
  malformed,    // the saved bytes are not an absolute path
  notFound,     // nothing is there now (the folder is gone, the drive is not mounted)
  unreachable,  // the place cannot be looked at
};

// The case's name, for diagnostics; never shown to the user.
std::string_view toString(BookmarkResolutionError error);

}  // namespace quarvel
