#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quarvel {

// The list order of explorations: larger sizes first, equal sizes by path in
// the order of the Unicode scalar values of the canonically composed (NFC)
// text. UTF-8 byte order is scalar order, so the NFC bytes are the sort key.
//
// Keys are computed once per kept path: composedFormIfDifferent answers an
// empty string when the text is already composed (always so for ASCII, which
// is checked without calling the normaliser), so most paths store no key.
std::string composedFormIfDifferent(std::string_view utf8);

inline std::string_view orderKey(const std::string& text, const std::string& composed) {
  return composed.empty() ? std::string_view(text) : std::string_view(composed);
}

// True when (aBytes, aKey) comes strictly before (bBytes, bKey) in the list order.
inline bool listOrderBefore(std::int64_t aBytes, std::string_view aKey, std::int64_t bBytes,
                            std::string_view bKey) {
  if (aBytes != bBytes) return aBytes > bBytes;
  return aKey < bKey;
}

// The NFC key of a path, for one-off comparisons.
inline std::string composedKey(std::string_view utf8) {
  std::string composed = composedFormIfDifferent(utf8);
  return composed.empty() ? std::string(utf8) : composed;
}

}  // namespace quarvel
