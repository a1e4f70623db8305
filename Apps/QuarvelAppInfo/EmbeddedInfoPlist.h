#pragma once

#include <string_view>

namespace quarvel {

// The Info.plist bytes written by the build (see InfoPlist.cmake).
std::string_view embeddedInfoPlist();

}  // namespace quarvel
