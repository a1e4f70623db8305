/*
 * Gives GoogleTest its text for review errors; it finds these overloads by argument-dependent
 * lookup, so they must stay in the namespace of the types.
 */
#pragma once

#include <ostream>

#include "QuarvelTrash/TrashReviewFailure.h"
#include "QuarvelTrash/TrashSafetyError.h"

namespace quarvel {

// Shows Trash review failures readably in test output.
inline void PrintTo(TrashSafetyError error, std::ostream* out) {
  *out << toString(error);
}

inline void PrintTo(TrashReviewFailure::Reason reason, std::ostream* out) {
  *out << toString(reason);
}

// The missing path is printed without quotes, which sets it apart from a file named "(none)".
inline void PrintTo(const TrashReviewFailure& failure, std::ostream* out) {
  *out << toString(failure.reason) << " at " << failure.folder << " / "
       << (failure.relativePath ? "\"" + *failure.relativePath + "\"" : "(none)");
}

}  // namespace quarvel
