#pragma once

#include <string_view>

namespace quarvel {

// The failures of the scope check, the review plan and the careful capture.
// It carries no text: TrashReviewFailure::wrapping turns it into a message.
enum class TrashSafetyError {
  scope,        // the scope or its root no longer holds, or a selection is malformed
  changed,      // an entry differs from what was reviewed
  unsupported,  // an entry of a kind the operation cannot handle
  budget,       // a walk went past its limits
};

// The case's name, for test output and the probe; never shown to the user.
std::string_view toString(TrashSafetyError error);

}  // namespace quarvel
