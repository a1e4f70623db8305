/*
 * gtest finds these overloads by argument-dependent lookup, so they must stay in the namespace of
 * the types they print.
 */
#pragma once

// Readable failures: gtest prints the assistant's errors by name.

#include <ostream>

#include "QuarvelAssistant/AssistantError.h"
#include "QuarvelAssistant/AssistantProviderKind.h"

namespace quarvel {

inline void PrintTo(OpenAIPilotError error, std::ostream* out) {
  *out << toString(error);
}
inline void PrintTo(AssistantConnectionError error, std::ostream* out) {
  *out << toString(error);
}
// Wraps the bare failure in an AssistantError, so it prints the same text alone as inside one.
inline void PrintTo(const OpenAITransportFailure& failure, std::ostream* out) {
  *out << describe(AssistantError(failure));
}
inline void PrintTo(AssistantCancelled, std::ostream* out) {
  *out << "cancelled";
}
inline void PrintTo(const AssistantError& error, std::ostream* out) {
  *out << describe(error);
}
inline void PrintTo(AssistantProviderKind kind, std::ostream* out) {
  *out << toString(kind);
}

}  // namespace quarvel
