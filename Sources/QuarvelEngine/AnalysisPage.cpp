/*
 * Serializes a page that is already filled in, nesting the coverage and candidates through their
 * own toJSON(); the paging numbers are copied, not checked against the list.
 */
#include "QuarvelEngine/AnalysisPage.h"

namespace quarvel {

nlohmann::ordered_json AnalysisPage::toJSON() const {
  nlohmann::ordered_json json;
  json["schemaVersion"] = schemaVersion;
  json["analysisID"] = analysisID;
  json["status"] = std::string(toString(status));
  json["page"] = page;
  json["pageSize"] = pageSize;
  json["totalPages"] = totalPages;
  json["hasNext"] = hasNext;
  json["coverage"] = coverage.toJSON();
  // Starting from an explicit array makes an empty page "[]" instead of null.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& candidate : candidates) list.push_back(candidate.toJSON());
  json["candidates"] = std::move(list);
  json["automaticDeletionAllowed"] = automaticDeletionAllowed;
  return json;
}

}  // namespace quarvel
