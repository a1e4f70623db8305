#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <string_view>

namespace quarvel {

// Whether the entry `name` of an open folder (whose own status is `folder`)
// lies on the folder's mount: no walk of the inventory enters a folder
// mounted from elsewhere, a bind mount of the same file system included.
bool onSameMount(const struct statx& folder, int descriptor, std::string_view name);

// The birth time of an open item in whole seconds; none where the file
// system does not record it or it is not after 1970.
std::optional<std::chrono::system_clock::time_point> birthTime(int descriptor);

}  // namespace quarvel
