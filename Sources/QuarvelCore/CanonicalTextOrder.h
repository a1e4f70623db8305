#pragma once

#include <string>
#include <string_view>

namespace quarvel {

// The text order of candidate paths: Unicode scalar values of the canonically
// composed (NFC) form, so "é" typed either way sorts the same and plain ASCII
// paths sort by byte. Malformed UTF-8 is compared as U+FFFD.
struct CanonicalTextOrder {
  // The NFC form as UTF-8. Byte order of these keys is scalar order; sort by
  // precomputed keys when many comparisons are made.
  static std::string key(std::string_view text);

  static bool less(std::string_view a, std::string_view b);
};

}  // namespace quarvel
