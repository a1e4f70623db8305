#pragma once

#include <string>
#include <variant>

#include "QuarvelAssistant/AssistantConnectionError.h"
#include "QuarvelAssistant/OpenAIPilotError.h"

namespace quarvel {

// The caller's cancellation token was set. Not a failure: nobody is told.
struct AssistantCancelled {
  bool operator==(const AssistantCancelled&) const = default;
};

// The HTTPS exchange broke off before a whole reply arrived: no connection,
// a certificate or TLS failure, a time-out, or anything else the HTTP
// library reports. `code` is that library's own error number.
struct OpenAITransportFailure {
  enum class Kind { connection, secureConnection, timedOut, other };

  Kind kind = Kind::other;
  int code = 0;

  bool operator==(const OpenAITransportFailure&) const = default;
};

// Every way a question can end without an answer, each passed up unchanged:
// the gate's refusal, the assistant's own errors, the transport's failure,
// or cancellation.
using AssistantError = std::variant<AssistantConnectionError, OpenAIPilotError,
                                    OpenAITransportFailure, AssistantCancelled>;

// "cancelled", the transport failure's kind, or the error case's name.
std::string describe(const AssistantError& error);

}  // namespace quarvel
