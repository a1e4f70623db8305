/*
 * Builds the result in a separate string while an index walks the format, which is why inserted
 * arguments are never scanned themselves.
 */
#include "QuarvelLocalization/TextFormat.h"

namespace quarvel {

std::string fillPlaceholders(std::string_view format, std::span<const std::string> arguments) {
  std::string result;
  result.reserve(format.size());
  std::size_t next = 0;
  for (std::size_t index = 0; index < format.size(); ++index) {
    char character = format[index];
    // A final "%" is copied here, so reading index + 1 below stays inside the text.
    if (character != '%' || index + 1 == format.size()) {
      result += character;
      continue;
    }
    char following = format[index + 1];
    if (following == '%') {
      result += '%';
      ++index;
    } else if (following == '@' && next < arguments.size()) {
      result += arguments[next++];
      ++index;
    } else {
      result += character;
    }
  }
  return result;
}

}  // namespace quarvel
