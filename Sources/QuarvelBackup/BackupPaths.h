#pragma once

#include <string>

namespace quarvel {

// The folder that holds an absolute path's last entry ("/" for an entry of
// the root), and that entry's name. Paths without trailing slashes.
inline std::string parentOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

inline std::string lastOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace quarvel
