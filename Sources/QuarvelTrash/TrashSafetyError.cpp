/*
 * Maps a safety error to its case name; a value outside the four cases falls back to "scope".
 */
#include "QuarvelTrash/TrashSafetyError.h"

namespace quarvel {

std::string_view toString(TrashSafetyError error) {
  switch (error) {
    case TrashSafetyError::scope: return "scope";
    case TrashSafetyError::changed: return "changed";
    case TrashSafetyError::unsupported: return "unsupported";
    case TrashSafetyError::budget: return "budget";
  }
  return "scope";
}

}  // namespace quarvel
