/*
 * Writes the suggested locations as JSON, each location converting itself and the report gathering
 * them under its schema version.
 */
#include "QuarvelEngine/DiscoveryReport.h"

namespace quarvel {

nlohmann::ordered_json DiscoveryLocation::toJSON() const {
  nlohmann::ordered_json json;
  json["category"] = category;
  if (path) json["path"] = *path;
  json["available"] = available;
  json["classification"] = classification;
  json["reason"] = reason;
  return json;
}

nlohmann::ordered_json DiscoveryReport::toJSON() const {
  nlohmann::ordered_json json;
  json["schemaVersion"] = schemaVersion;
  // An explicit array keeps a report without locations at [], since a default JSON value would be
  // written as null.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& location : locations) list.push_back(location.toJSON());
  json["locations"] = std::move(list);
  json["automaticDeletionAllowed"] = automaticDeletionAllowed;
  return json;
}

}  // namespace quarvel
