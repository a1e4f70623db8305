#pragma once

#include <QString>

namespace quarvel {

enum class AssistantProviderKind { unconfigured, local, remote };

// The provider and model the user chose; unconfigured with no id at first.
struct AssistantModelSelection {
  AssistantProviderKind kind = AssistantProviderKind::unconfigured;
  QString modelID;

  bool operator==(const AssistantModelSelection&) const = default;
};

}  // namespace quarvel
