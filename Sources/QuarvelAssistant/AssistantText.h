#pragma once

#include <cstddef>
#include <string_view>

namespace quarvel {

// The text without white space and line breaks at either end: Unicode space
// separators, tab, U+000A to U+000D, U+0085, U+2028 and U+2029. `text` must
// be valid UTF-8.
std::string_view trimmedOfWhitespaceAndNewlines(std::string_view text);

// How many user-perceived characters (extended grapheme clusters) `text`
// holds, counting no further than `limit` + 1, so that an enormous text
// costs no more than a long one. `text` must be valid UTF-8.
std::size_t userPerceivedCharacters(std::string_view text, std::size_t limit);

}  // namespace quarvel
