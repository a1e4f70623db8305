#pragma once

#include <optional>
#include <string>

namespace quarvel {

// The address an open file was downloaded from, as browsers and download
// tools record it in its "user.xdg.origin.url" extended attribute; none when
// the file has none, or one too long to be an address.
std::optional<std::string> originAddress(int descriptor);

}  // namespace quarvel
