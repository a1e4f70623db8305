#pragma once

#include <string>

#include "QuarvelAssistant/AssistantProviderKind.h"

namespace quarvel {

// The provider and model the user chose; unconfigured with no id at first.
struct AssistantModelSelection {
  AssistantProviderKind kind = AssistantProviderKind::unconfigured;
  std::string modelID;

  bool operator==(const AssistantModelSelection&) const = default;
};

}  // namespace quarvel
