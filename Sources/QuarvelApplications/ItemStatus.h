#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <string_view>

namespace quarvel {

// The birth time of an open item in whole seconds; none where the file
// system does not record it or it is not after 1970.
std::optional<std::chrono::system_clock::time_point> birthTime(int descriptor);

}  // namespace quarvel
