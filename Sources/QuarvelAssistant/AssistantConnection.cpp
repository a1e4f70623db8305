/*
 * Checks the switch, the selection and the adapter in that order, then forwards the question to
 * the adapter.
 */
#include "QuarvelAssistant/AssistantConnection.h"

namespace quarvel {

std::expected<AssistantResponse, AssistantError> AssistantConnection::respond(
    const AssistantRequest& request, const AssistantModelSelection& selection,
    const AssistantModelAdapter* adapter, const DiagnosticCancellation& cancellation) const {
  if (!inferenceEnabled) return std::unexpected(AssistantConnectionError::disabled);
  // The null test must precede the kind() call. A local selection is refused even with a matching
  // adapter.
  if (selection.kind != AssistantProviderKind::remote || adapter == nullptr ||
      adapter->kind() != selection.kind) {
    return std::unexpected(AssistantConnectionError::unavailableProvider);
  }
  // The model id is the adapter's to check.
  return adapter->respond(request, selection.modelID, cancellation);
}

}  // namespace quarvel
