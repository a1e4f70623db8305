/*
 * Turns the view structs into ordered JSON, from the outside in: a context page calls its overview
 * and query page, which call toJSON() on their scopes or records. The calls only read the structs,
 * and dates go through formatIndexDate().
 */
#include "QuarvelMetadataIndex/IndexViews.h"

namespace quarvel {

nlohmann::ordered_json IndexScopeSummary::toJSON() const {
  // A braced list of pairs that start with a string becomes a JSON object, and ordered_json keeps
  // the pairs in the order written here.
  return {{"scopeID", scopeID},
          {"category", category},
          {"observedAt", formatIndexDate(observedAt)},
          {"stale", stale},
          {"sourceTraversalFinished", sourceTraversalFinished},
          {"sourceCoveragePartial", sourceCoveragePartial},
          {"visited", visited},
          {"filesObserved", filesObserved},
          {"logicalBytesObserved", logicalBytesObserved},
          {"recordCount", recordCount},
          {"omittedByIndex", omittedByIndex},
          {"partialReasons", partialReasons}};
}

nlohmann::ordered_json IndexOverview::toJSON() const {
  // Starts as an explicit array because a default-constructed value is null: with no scopes the
  // output has to be [] and not null.
  nlohmann::ordered_json summaries = nlohmann::ordered_json::array();
  for (const auto& scope : scopes) summaries.push_back(scope.toJSON());
  return {{"schemaVersion", schemaVersion},
          {"initialized", initialized},
          {"generatedAt", formatIndexDate(generatedAt)},
          {"scopes", std::move(summaries)},
          {"metadataOnly", metadataOnly},
          {"inventoryComplete", inventoryComplete},
          {"automaticDeletionAllowed", automaticDeletionAllowed},
          {"staleAfterSeconds", staleAfterSeconds}};
}

nlohmann::ordered_json IndexRecordView::toJSON() const {
  nlohmann::ordered_json json = {
      {"recordID", recordID}, {"scopeID", scopeID}, {"kind", kind}, {"logicalBytes", logicalBytes}};
  // An unknown age leaves the key out, so a reader can tell it from an age of 0. Keys assigned
  // from here on are appended, which is why the optional one has to be set before "reasons" to
  // keep its place.
  if (modificationAgeDaysAtObservation) {
    json["modificationAgeDaysAtObservation"] = *modificationAgeDaysAtObservation;
  }
  json["reasons"] = reasons;
  json["observedAt"] = formatIndexDate(observedAt);
  json["stale"] = stale;
  json["classification"] = classification;
  if (relativePath) json["relativePath"] = *relativePath;
  return json;
}

nlohmann::ordered_json IndexQueryPage::toJSON() const {
  // An explicit array again, so that a page without matches writes "records" as [].
  nlohmann::ordered_json views = nlohmann::ordered_json::array();
  for (const auto& record : records) views.push_back(record.toJSON());
  return {{"schemaVersion", schemaVersion},
          {"page", page},
          {"totalPages", totalPages},
          {"totalMatches", totalMatches},
          {"hasNext", hasNext},
          {"records", std::move(views)},
          {"automaticDeletionAllowed", automaticDeletionAllowed},
          {"absenceMeansDeleted", absenceMeansDeleted}};
}

nlohmann::ordered_json IndexContextPage::toJSON() const {
  return {{"overview", overview.toJSON()}, {"page", page.toJSON()}};
}

}  // namespace quarvel
