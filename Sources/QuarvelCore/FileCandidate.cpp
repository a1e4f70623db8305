/*
 * Writes a candidate as JSON and reads it back field by field, stopping at the first field that
 * fails and returning that field's error.
 */
#include "QuarvelCore/FileCandidate.h"

#include "QuarvelCore/JSONFields.h"

namespace quarvel {

nlohmann::ordered_json FileCandidate::toJSON() const {
  nlohmann::ordered_json json;
  json["relativePath"] = relativePath;
  json["logicalBytes"] = logicalBytes;
  json["ageDays"] = ageDays;
  json["reasons"] = reasons;
  return json;
}

std::expected<FileCandidate, std::string> FileCandidate::fromJSON(const nlohmann::json& json) {
  auto relativePath = json_fields::string(json, "relativePath");
  if (!relativePath) return std::unexpected(relativePath.error());
  auto logicalBytes = json_fields::int64(json, "logicalBytes");
  if (!logicalBytes) return std::unexpected(logicalBytes.error());
  auto ageDays = json_fields::int64(json, "ageDays");
  if (!ageDays) return std::unexpected(ageDays.error());
  auto reasons = json_fields::strings(json, "reasons");
  if (!reasons) return std::unexpected(reasons.error());
  // The initialisers are positional and must follow the declaration order of the fields; swapping
  // the two integers would still compile.
  return FileCandidate{std::move(*relativePath), *logicalBytes, *ageDays, std::move(*reasons)};
}

}  // namespace quarvel
