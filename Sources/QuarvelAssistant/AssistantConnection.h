#pragma once

#include <expected>

#include "QuarvelAssistant/AssistantModelAdapter.h"
#include "QuarvelAssistant/AssistantModelSelection.h"

namespace quarvel {

// The gate every question to a model passes: inference must be on, the
// chosen provider remote, and the adapter handed in of that same provider.
// Holds no state; retries, caches and logs nothing.
struct AssistantConnection {
  bool inferenceEnabled = false;

  // Refuses with `disabled` or `unavailableProvider` without calling the
  // adapter; otherwise the adapter's answer or error, unchanged.
  std::expected<AssistantResponse, AssistantError> respond(
      const AssistantRequest& request, const AssistantModelSelection& selection,
      const AssistantModelAdapter* adapter, const DiagnosticCancellation& cancellation) const;
};

}  // namespace quarvel
