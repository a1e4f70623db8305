#pragma once

#include <expected>
#include <string>

#include "QuarvelAssistant/AssistantError.h"
#include "QuarvelAssistant/OpenAIRequestPreview.h"
#include "QuarvelCore/DiagnosticCancellation.h"

namespace quarvel {

// Turns a question into the request preview that the pilot shows and may
// send. Blocks the calling worker thread; fails with `OpenAIPilotError` or
// `AssistantCancelled`.
class AssistantQuestionReading {
 public:
  virtual ~AssistantQuestionReading() = default;

  virtual std::expected<OpenAIRequestPreview, AssistantError> prepare(
      const std::string& question, const DiagnosticCancellation& cancellation) const = 0;
};

}  // namespace quarvel
