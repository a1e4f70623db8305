/*
 * Converts provider kinds to text and back, with toString as the one table for both directions.
 */
#include "QuarvelAssistant/AssistantProviderKind.h"

namespace quarvel {

std::string_view toString(AssistantProviderKind kind) {
  switch (kind) {
    case AssistantProviderKind::unconfigured: return "unconfigured";
    case AssistantProviderKind::local: return "local";
    case AssistantProviderKind::remote: return "remote";
  }
  return "unconfigured";
}

std::optional<AssistantProviderKind> assistantProviderKindFromString(std::string_view text) {
  // A kind left out of allAssistantProviderKinds would not be recognized here, even with a name in
  // toString.
  for (const AssistantProviderKind kind : allAssistantProviderKinds) {
    if (toString(kind) == text) return kind;
  }
  return std::nullopt;
}

}  // namespace quarvel
