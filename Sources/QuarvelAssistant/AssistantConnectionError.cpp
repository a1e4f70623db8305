/*
 * Maps each refusal to its enumerator's name; a value outside the enum falls back to
 * unavailableProvider.
 */
#include "QuarvelAssistant/AssistantConnectionError.h"

namespace quarvel {

const char* toString(AssistantConnectionError error) {
  switch (error) {
    case AssistantConnectionError::disabled: return "disabled";
    case AssistantConnectionError::unavailableProvider: return "unavailableProvider";
  }
  return "unavailableProvider";
}

}  // namespace quarvel
