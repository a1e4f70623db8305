/*
 * Turns the quick readings of suggested locations into JSON, the report calling each scan's own
 * conversion.
 */
#include "QuarvelEngine/CategoryScanReport.h"

namespace quarvel {

nlohmann::ordered_json CategoryScan::toJSON() const {
  nlohmann::ordered_json json;
  json["category"] = category;
  if (path) json["path"] = *path;
  if (report) json["report"] = report->toJSON();
  json["classification"] = classification;
  return json;
}

nlohmann::ordered_json CategoryScanReport::toJSON() const {
  nlohmann::ordered_json json;
  json["schemaVersion"] = schemaVersion;
  // Made as an array before the loop, so a report without scans writes [] where a default JSON
  // value would be null.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& scan : categories) list.push_back(scan.toJSON());
  json["categories"] = std::move(list);
  json["automaticDeletionAllowed"] = automaticDeletionAllowed;
  return json;
}

}  // namespace quarvel
