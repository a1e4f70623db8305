#pragma once

#include <sys/stat.h>

#include <chrono>
#include <optional>

namespace quarvel {

// Whether a folder and an entry found in it (its status read without
// following links) lie on one device: no walk of the inventory enters a
// folder mounted from elsewhere.
inline bool sameDevice(const struct stat& folder, const struct stat& entry) {
  return folder.st_dev == entry.st_dev;
}

// The birth time of an open item in whole seconds; none where the file
// system does not record it or it is not after 1970.
std::optional<std::chrono::system_clock::time_point> birthTime(int descriptor);

}  // namespace quarvel
