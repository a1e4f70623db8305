/*
 * Works out the NFC sort key of a path, answering an empty string when the text can serve as its
 * own key.
 */
#include "QuarvelEngine/ComposedPathOrder.h"

#include "QuarvelCore/CanonicalTextOrder.h"
#include "QuarvelSystem/PathText.h"

namespace quarvel {

std::string composedFormIfDifferent(std::string_view utf8) {
  if (isAscii(utf8)) return {};  // ASCII is already composed
  std::string composed = CanonicalTextOrder::key(utf8);
  return composed == utf8 ? std::string() : composed;
}

}  // namespace quarvel
