#pragma once

#include <string>
#include <string_view>

namespace quarvel {

// The index's search text, folded once and matched against many paths:
// case-insensitive containment by Unicode case folding, with composed and
// decomposed accents alike. An empty text matches nothing.
class IndexTextMatch {
 public:
  explicit IndexTextMatch(std::string_view text);

  bool foundIn(std::string_view path) const;

 private:
  std::u16string folded_;
};

}  // namespace quarvel
