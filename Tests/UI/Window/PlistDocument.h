#pragma once

#include <string>

namespace quarvel::testing {

// A property list document whose top dictionary holds `entries`.
inline std::string plist(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + entries +
         "</dict></plist>";
}

}  // namespace quarvel::testing
