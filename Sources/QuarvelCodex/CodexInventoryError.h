#pragma once

#include <string_view>

namespace quarvel {

// Why a folder was not accepted as a Codex home. Nothing is thrown once the
// walk has begun.
enum class CodexInventoryError {
  unsafeRoot,    // not an absolute plain path, "/", the home itself, or not the user's
  unavailable,   // cannot be opened as a folder without following a link
  unrecognized,  // none of the markers of a Codex home is there
  io             // the open folder could not be listed
};

std::string_view toString(CodexInventoryError error);

}  // namespace quarvel
