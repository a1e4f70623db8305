#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string_view>

#include "QuarvelAssistant/AssistantModelAdapter.h"
#include "QuarvelAssistant/OpenAIHTTPTransport.h"
#include "QuarvelAssistant/OpenAIRequestPreview.h"
#include "QuarvelSystem/SecretBytes.h"

namespace quarvel {

// The remote provider: asks the Responses service one question with the
// user's own key and reads the text of its answer. Exists only with a key
// that passed the checks, so building one is also how a key is validated.
// The key lives only here, wiped when the adapter goes, and travels only in
// the Authorization header; nothing is retried, cached or logged.
class OpenAIResponsesAdapter final : public AssistantModelAdapter {
 public:
  static constexpr std::size_t shortestKeyBytes = 20;
  static constexpr std::size_t longestKeyBytes = 512;
  static constexpr std::size_t longestReplyBytes = 131'072;
  static constexpr std::size_t longestAnswerBytes = 32'768;

  // The key is trimmed of white space and line breaks at both ends, then
  // must begin with the service's secret-key prefix, have 20 to 512 bytes
  // and only printable ASCII (33...126). Anything else is `missingKey`.
  static std::expected<OpenAIResponsesAdapter, OpenAIPilotError> make(
      std::string_view apiKey, std::shared_ptr<const OpenAIHTTPTransport> transport);

  AssistantProviderKind kind() const override { return AssistantProviderKind::remote; }

  // Builds and checks the body again, sends it to the endpoint and reads
  // the reply. Cancellation is checked before sending and after the reply.
  std::expected<AssistantResponse, AssistantError> respond(
      const AssistantRequest& request, const std::string& modelID,
      const DiagnosticCancellation& cancellation) const override;

  // The status table, then the answer's text from a 200 body.
  static std::expected<AssistantResponse, OpenAIPilotError> read(const OpenAIHTTPResult& reply);

  OpenAIResponsesAdapter(OpenAIResponsesAdapter&&) noexcept = default;
  OpenAIResponsesAdapter& operator=(OpenAIResponsesAdapter&&) noexcept = default;

 private:
  OpenAIResponsesAdapter(SecretBytes key, std::shared_ptr<const OpenAIHTTPTransport> transport);

  SecretBytes key_;
  std::shared_ptr<const OpenAIHTTPTransport> transport_;
};

}  // namespace quarvel
