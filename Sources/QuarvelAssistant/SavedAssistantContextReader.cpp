/*
 * Fetches one page of index context without a scope or text filter, dating each query with the
 * injected clock and turning a cancellation or an index error into the caller's error type.
 */
#include "QuarvelAssistant/SavedAssistantContextReader.h"

namespace quarvel {

SavedAssistantContextReader::SavedAssistantContextReader(MetadataIndex index,
                                                         std::function<IndexTime()> clock)
    : index_(std::move(index)), clock_(std::move(clock)) {}

std::expected<IndexContextPage, AssistantContextError> SavedAssistantContextReader::read(
    std::int64_t page, bool includePaths, const DiagnosticCancellation& cancellation) const {
  if (cancellation.isCancelled()) return std::unexpected(AssistantCancelled{});
  auto result =
      index_.contextQuery(std::nullopt, std::nullopt, page, pageSize, includePaths, clock_());
  // A stop during the query wins over its outcome, so even a failed query is reported as
  // cancelled.
  if (cancellation.isCancelled()) return std::unexpected(AssistantCancelled{});
  if (!result) return std::unexpected(result.error());
  return std::move(*result);
}

}  // namespace quarvel
