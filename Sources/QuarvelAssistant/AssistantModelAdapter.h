#pragma once

#include <expected>
#include <string>

#include "QuarvelAssistant/AssistantError.h"
#include "QuarvelAssistant/AssistantProviderKind.h"
#include "QuarvelAssistant/AssistantRequest.h"
#include "QuarvelCore/DiagnosticCancellation.h"

namespace quarvel {

// One provider of answers. `respond` blocks the calling worker thread until
// the answer or a failure, polling `cancellation` as it goes.
class AssistantModelAdapter {
 public:
  virtual ~AssistantModelAdapter() = default;

  virtual AssistantProviderKind kind() const = 0;

  virtual std::expected<AssistantResponse, AssistantError> respond(
      const AssistantRequest& request, const std::string& modelID,
      const DiagnosticCancellation& cancellation) const = 0;
};

}  // namespace quarvel
