/*
 * Renders an AssistantError as short text by visiting the variant; the gate's and the pilot's
 * errors go through their own toString.
 */
#include "QuarvelAssistant/AssistantError.h"

namespace quarvel {
namespace {

const char* kindName(OpenAITransportFailure::Kind kind) {
  switch (kind) {
    case OpenAITransportFailure::Kind::connection: return "connection";
    case OpenAITransportFailure::Kind::secureConnection: return "secureConnection";
    case OpenAITransportFailure::Kind::timedOut: return "timedOut";
    case OpenAITransportFailure::Kind::other: return "other";
  }
  return "other";
}

// std::visit must find an overload for each alternative, so one added to AssistantError needs
// handling here too.
struct Describe {
  std::string operator()(AssistantConnectionError error) const { return toString(error); }
  std::string operator()(OpenAIPilotError error) const { return toString(error); }
  // A timedOut failure with code 28 becomes "transport.timedOut(28)".
  std::string operator()(const OpenAITransportFailure& failure) const {
    return std::string("transport.") + kindName(failure.kind) + "(" + std::to_string(failure.code) +
           ")";
  }
  std::string operator()(AssistantCancelled) const { return "cancelled"; }
};

}  // namespace

std::string describe(const AssistantError& error) {
  return std::visit(Describe{}, error);
}

}  // namespace quarvel
