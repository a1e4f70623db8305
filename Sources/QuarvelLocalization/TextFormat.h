#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quarvel {

// Fills a catalog text in one pass: each "%@" takes the next argument, "%%"
// becomes "%", and any other "%" stays as written. Arguments are copied as
// they are, so a name such as "%@%n" is never read as a format. A "%@" with
// no argument left stays as written.
std::string fillPlaceholders(std::string_view format, std::span<const std::string> arguments);

}  // namespace quarvel
