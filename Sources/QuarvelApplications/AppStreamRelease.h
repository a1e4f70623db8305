#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarvel {

// The version of the first release an AppStream metainfo document lists
// (<component><releases><release version="…">), or none.
std::optional<std::string> firstReleaseVersion(std::string_view metainfo);

}  // namespace quarvel
