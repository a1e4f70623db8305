/*
 * Maps each error to the spelling of its enumerator. The switch has no default, so a compiler that
 * warns about unhandled enumerators can point out a new one; a value outside the list yields
 * "unavailable".
 */
#include "QuarvelAssistant/OpenAIPilotError.h"

namespace quarvel {

const char* toString(OpenAIPilotError error) {
  switch (error) {
    case OpenAIPilotError::invalidInput: return "invalidInput";
    case OpenAIPilotError::consentRequired: return "consentRequired";
    case OpenAIPilotError::missingKey: return "missingKey";
    case OpenAIPilotError::invalidKey: return "invalidKey";
    case OpenAIPilotError::quota: return "quota";
    case OpenAIPilotError::unavailableModel: return "unavailableModel";
    case OpenAIPilotError::unavailable: return "unavailable";
    case OpenAIPilotError::malformed: return "malformed";
    case OpenAIPilotError::tooLarge: return "tooLarge";
    case OpenAIPilotError::incomplete: return "incomplete";
  }
  return "unavailable";
}

}  // namespace quarvel
