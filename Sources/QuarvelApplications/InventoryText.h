#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarvel {

// The plain-text test of a value read from an item's own metadata: the text
// unchanged when it holds 1 to 512 bytes of valid UTF-8 and no character
// below U+0020; otherwise none. Nothing is trimmed.
std::optional<std::string> cleanText(const std::optional<std::string>& value);

// The host of an http or https address (scheme in any letter case); none for
// another scheme, an address without a host or a text that is no address.
std::optional<std::string> webHost(const std::optional<std::string>& address);

}  // namespace quarvel
