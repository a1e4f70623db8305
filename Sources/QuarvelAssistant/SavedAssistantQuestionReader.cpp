/*
 * Builds the single request sent for a question by merging two sources into one JSON document:
 * live readings, taken first, and page one of the index context. Trouble with the index only
 * changes which form the document starts from, while a cancellation or a refusal of the finished
 * document ends the call. The request is made from the written text, so its checks see exactly
 * what would be sent.
 */
#include "QuarvelAssistant/SavedAssistantQuestionReader.h"

#include "QuarvelAssistant/AssistantContextPreview.h"

namespace quarvel {
namespace {

using Json = nlohmann::json;

Json withoutIndex(std::string_view state) {
  return {{"index_available", false}, {"index_state", state}};
}

}  // namespace

SavedAssistantQuestionReader::SavedAssistantQuestionReader(
    std::shared_ptr<const AssistantContextReading> context, AssistantReadings readings)
    : context_(std::move(context)), readings_(std::move(readings)) {}

std::expected<OpenAIRequestPreview, AssistantError> SavedAssistantQuestionReader::prepare(
    const std::string& question, const DiagnosticCancellation& cancellation) const {
  Json aggregates = readings_.aggregate();
  if (cancellation.isCancelled()) return std::unexpected(AssistantCancelled{});

  Json document;
  // A null reader is treated like a failed read, so the question can still go out with the
  // readings alone.
  const auto page = context_ ? context_->read(1, false, cancellation)
                             : std::expected<IndexContextPage, AssistantContextError>(
                                   std::unexpected(MetadataIndexError::unavailable));
  if (!page) {
    if (std::holds_alternative<AssistantCancelled>(page.error())) {
      return std::unexpected(AssistantCancelled{});
    }
    document = withoutIndex(indexUnavailable);
  } else if (!page->overview.initialized) {
    document = withoutIndex(notInitialized);
  } else if (const auto part = AssistantContextPreview::make(question, *page)) {
    // The part as it passed the checks, read back.
    document = Json::parse(part->request.contextSummary, nullptr, false);
    // Parsing without exceptions gives a discarded value on bad text; an empty object in its place
    // keeps the key assignments below from throwing.
    if (!document.is_object()) document = Json::object();
    document["index_available"] = true;
  } else {
    document = withoutIndex(indexUnavailable);
  }
  if (cancellation.isCancelled()) return std::unexpected(AssistantCancelled{});

  document["current_aggregates"] = std::move(aggregates);
  // Assigned after the index part is in place, so a value it carried under one of these keys is
  // overwritten in every form of the document.
  for (const char* flag : {"inventory_complete", "names_included", "paths_included",
                           "automatic_deletion_allowed", "process_details_available"}) {
    document[flag] = false;
  }
  const auto text = AssistantContextPreview::write(document);
  if (!text) return std::unexpected(text.error());
  // The checks run again on the whole document: readings can push an index
  // part that passed alone over the limit.
  auto preview = OpenAIRequestPreview::make({question, *text}, OpenAIRequestPreview::model);
  if (!preview) return std::unexpected(preview.error());
  return std::move(*preview);
}

}  // namespace quarvel
