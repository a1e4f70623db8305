/*
 * Maps each error case to a string literal, which lives as long as the program, so callers never
 * free it.
 */
#include "QuarvelMetadataIndex/MetadataIndexError.h"

namespace quarvel {

const char* toString(MetadataIndexError error) {
  switch (error) {
    case MetadataIndexError::notInitialized: return "notInitialized";
    case MetadataIndexError::unavailable: return "unavailable";
    case MetadataIndexError::unsafeStorage: return "unsafeStorage";
    case MetadataIndexError::busy: return "busy";
    case MetadataIndexError::corrupt: return "corrupt";
    case MetadataIndexError::keyUnavailable: return "keyUnavailable";
    case MetadataIndexError::capacity: return "capacity";
    case MetadataIndexError::invalidQuery: return "invalidQuery";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast.
  return "unavailable";
}

}  // namespace quarvel
