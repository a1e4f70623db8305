#include "QuarvelCodex/CodexInventoryError.h"

namespace quarvel {

std::string_view toString(CodexInventoryError error) {
  switch (error) {
    case CodexInventoryError::unsafeRoot: return "unsafeRoot";
    case CodexInventoryError::unavailable: return "unavailable";
    case CodexInventoryError::unrecognized: return "unrecognized";
    case CodexInventoryError::io: return "io";
  }
  return "io";
}

}  // namespace quarvel
