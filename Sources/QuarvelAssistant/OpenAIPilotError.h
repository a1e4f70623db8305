#pragma once

namespace quarvel {

// What the assistant tells the user when a question goes wrong. Carries no
// text: the assistant page words each case.
enum class OpenAIPilotError {
  invalidInput,      // the question, context, model or HTTP request breaks a rule
  consentRequired,   // declared; nothing raises it
  missingKey,        // no usable key: format, key store, or sending switched off
  invalidKey,        // the service answered 401
  quota,             // 429
  unavailableModel,  // 403 or 404
  unavailable,       // any other status, or no HTTP reply
  malformed,         // a 200 whose body is not a readable answer
  tooLarge,          // the request or the reply is over its cap
  incomplete,        // a 200 whose "status" is missing or not "completed"
};

// The case's name, as written above.
const char* toString(OpenAIPilotError error);

}  // namespace quarvel
