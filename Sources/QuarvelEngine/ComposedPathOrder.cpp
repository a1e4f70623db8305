#include "QuarvelEngine/ComposedPathOrder.h"

#include "QuarvelCore/CanonicalTextOrder.h"

namespace quarvel {

std::string composedFormIfDifferent(std::string_view utf8) {
  for (unsigned char c : utf8) {
    if (c >= 0x80) {
      std::string composed = CanonicalTextOrder::key(utf8);
      return composed == utf8 ? std::string() : composed;
    }
  }
  return {};  // ASCII is already composed
}

}  // namespace quarvel
