#pragma once

#include <memory>
#include <string_view>

#include "QuarvelAssistant/AssistantContextReading.h"
#include "QuarvelAssistant/AssistantQuestionReading.h"
#include "QuarvelAssistant/AssistantReadings.h"

namespace quarvel {

// The question reader of the application: fresh readings of memory and the
// home volume, then the first page of the saved index context, summarised in
// one context document that goes with the question. Nothing is kept or
// cached between questions.
//
// The document takes one of three forms: the index part with the readings
// when the index holds saved data and its part passed the request's checks
// on its own; "not_initialized" when nothing is saved yet; "unavailable; no
// folder sizes known" when the read failed or its part was refused. The
// index part is taken whole or dropped whole, never shortened, and no error
// of the index reaches the user.
class SavedAssistantQuestionReader final : public AssistantQuestionReading {
 public:
  static constexpr std::string_view notInitialized = "not_initialized";
  static constexpr std::string_view indexUnavailable = "unavailable; no folder sizes known";

  SavedAssistantQuestionReader(std::shared_ptr<const AssistantContextReading> context,
                               AssistantReadings readings);

  // `question` as it will be sent. Fails with the preview's refusal of the
  // question or of the whole document, or when cancelled before the index
  // read, after it, or after the document is built.
  std::expected<OpenAIRequestPreview, AssistantError> prepare(
      const std::string& question, const DiagnosticCancellation& cancellation) const override;

 private:
  std::shared_ptr<const AssistantContextReading> context_;
  AssistantReadings readings_;
};

}  // namespace quarvel
