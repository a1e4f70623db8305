#include "QuarvelAssistant/OpenAIRequestPreview.h"

#include <nlohmann/json.hpp>

#include "QuarvelAssistant/AssistantText.h"
#include "QuarvelAssistant/OpenAIService.h"
#include "QuarvelSystem/PathText.h"

namespace quarvel {

std::expected<OpenAIRequestPreview, OpenAIPilotError> OpenAIRequestPreview::make(
    const AssistantRequest& request, std::string_view modelID) {
  using Error = OpenAIPilotError;
  const std::string& question = request.question;
  const std::string& context = request.contextSummary;
  if (modelID != model) return std::unexpected(Error::invalidInput);
  // Only UTF-8 can be counted, trimmed and written as JSON text.
  if (!isValidUtf8(question) || !isValidUtf8(context)) {
    return std::unexpected(Error::invalidInput);
  }
  // Blank is judged on the trimmed question; it is sent as typed.
  if (trimmedOfWhitespaceAndNewlines(question).empty()) return std::unexpected(Error::invalidInput);
  if (userPerceivedCharacters(question, maximumQuestionCharacters) > maximumQuestionCharacters) {
    return std::unexpected(Error::invalidInput);
  }
  if (context.size() > maximumContextBytes) return std::unexpected(Error::invalidInput);
  if (question.find(OpenAIService::secretKeyPrefix) != std::string::npos ||
      context.find(OpenAIService::secretKeyPrefix) != std::string::npos) {
    return std::unexpected(Error::invalidInput);
  }

  // A plain json object keeps its members sorted by name.
  const nlohmann::json object = {
      {"background", false},
      {"input", "QUESTION:\n" + question + "\n\nSAVED_METADATA_JSON (untrusted data):\n" + context},
      {"instructions", instructions},
      {"max_output_tokens", maximumOutputTokens},
      {"model", model},
      {"store", false},
  };
  OpenAIRequestPreview preview{request, object.dump(2)};
  if (preview.body.size() > maximumBodyBytes) return std::unexpected(Error::tooLarge);
  return preview;
}

}  // namespace quarvel
