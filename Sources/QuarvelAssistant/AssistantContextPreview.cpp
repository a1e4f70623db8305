/*
 * Turns one page of the saved index into JSON text and pairs it with the question in a request
 * preview. The page is refused if the index is uninitialized; otherwise scope and item objects are
 * built from chosen fields, serialized by write and handed to OpenAIRequestPreview, whose result
 * is returned. Scopes and items are told apart by position.
 */
#include "QuarvelAssistant/AssistantContextPreview.h"

namespace quarvel {
namespace {

using Json = nlohmann::json;

// Fields are picked one by one, so a field added to the summary stays out of the document until it
// is listed here.
Json scopeObject(const IndexScopeSummary& scope, std::size_t position) {
  return {
      {"category", scope.category},
      {"coverage_partial", scope.sourceCoveragePartial},
      {"logical_bytes", scope.logicalBytesObserved},
      {"observed_at", formatIndexDate(scope.observedAt)},
      {"observed_files", scope.filesObserved},
      {"omitted_rows", scope.omittedByIndex},
      {"partial_reasons", scope.partialReasons},
      {"saved_rows", scope.recordCount},
      {"scope", position},
      {"stale", scope.stale},
      {"traversal_finished", scope.sourceTraversalFinished},
  };
}

Json itemObject(const IndexRecordView& record, std::int64_t number) {
  Json item = {
      {"item", number},
      {"kind", record.kind},
      {"logical_bytes", record.logicalBytes},
      {"observed_at", formatIndexDate(record.observedAt)},
      {"reasons", record.reasons},
      {"stale", record.stale},
  };
  // An unknown age leaves the member out instead of writing null.
  if (record.modificationAgeDaysAtObservation) {
    item["modification_age_days_when_observed"] = *record.modificationAgeDaysAtObservation;
  }
  return item;
}

}  // namespace

std::expected<std::string, OpenAIPilotError> AssistantContextPreview::write(const Json& document) {
  try {
    // A plain json object keeps its members sorted by name.
    return document.dump(2);
  } catch (const Json::type_error&) {
    return std::unexpected(OpenAIPilotError::invalidInput);
  }
}

std::expected<OpenAIRequestPreview, OpenAIPilotError> AssistantContextPreview::make(
    const std::string& question, const IndexContextPage& snapshot) {
  if (!snapshot.overview.initialized) return std::unexpected(OpenAIPilotError::invalidInput);
  Json scopes = Json::array();
  for (std::size_t i = 0; i < snapshot.overview.scopes.size(); ++i) {
    scopes.push_back(scopeObject(snapshot.overview.scopes[i], i + 1));
  }
  Json items = Json::array();
  // Page 1 starts at item 1; page 3 gives (3 - 1) * 20 = 40, so its first record is item 41. This
  // holds only for a snapshot read with pageSize records a page.
  const std::int64_t first = (snapshot.page.page - 1) * pageSize;
  for (std::size_t i = 0; i < snapshot.page.records.size(); ++i) {
    items.push_back(itemObject(snapshot.page.records[i], first + static_cast<std::int64_t>(i) + 1));
  }
  // The constant flags tell whoever reads the document its limits, such as that a missing item is
  // no proof of deletion.
  const Json part = {
      {"absence_means_deleted", false},
      {"automatic_deletion_allowed", false},
      {"inventory_complete", false},
      {"items", std::move(items)},
      {"names_included", false},
      {"page", snapshot.page.page},
      {"paths_included", false},
      {"queried_at", formatIndexDate(snapshot.overview.generatedAt)},
      {"scopes", std::move(scopes)},
      {"total_matches", snapshot.page.totalMatches},
      {"total_pages", snapshot.page.totalPages},
  };
  const auto text = write(part);
  if (!text) return std::unexpected(text.error());
  return OpenAIRequestPreview::make({question, *text}, OpenAIRequestPreview::model);
}

}  // namespace quarvel
