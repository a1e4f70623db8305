/*
 * Names each way a saved folder reference can fail, with "unreachable" also covering values
 * outside the enumerators.
 */
#include "QuarvelBackup/BookmarkResolutionError.h"

namespace quarvel {

std::string_view toString(BookmarkResolutionError error) {
  switch (error) {
    case BookmarkResolutionError::malformed: return "malformed";
    case BookmarkResolutionError::notFound: return "notFound";
    case BookmarkResolutionError::unreachable: return "unreachable";
  }
  return "unreachable";
}

}  // namespace quarvel
