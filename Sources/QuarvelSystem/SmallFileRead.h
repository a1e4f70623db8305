#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "QuarvelSystem/FileDescriptor.h"

namespace quarvel {

// The largest metadata file the inventory reads.
inline constexpr std::size_t smallFileLimit = 262'144;

// Whether a small file may be one of several hard links to its contents.
enum class HardLinks { refused, allowed };

// The whole contents of a small regular file, or none: opened without
// following a link, of at most `limit` bytes, with exactly one hard link
// unless allowed, read to its end in pieces and of the size it had when
// opened (a file that changes while read is refused). Never blocks on a pipe.
std::optional<std::string> readSmallFile(int folder, std::string_view name, std::size_t limit);
// The same for a file the caller opened.
std::optional<std::string> readSmallFile(const FileDescriptor& file, std::size_t limit,
                                         HardLinks hardLinks = HardLinks::refused);

}  // namespace quarvel
