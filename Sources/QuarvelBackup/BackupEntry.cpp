/*
 * Turns one backup entry into JSON and back. Reading stops at the first missing or mistyped field
 * and returns a message instead of a partly filled entry. It checks types and the range of the
 * mode only; the rules for paths, kinds, digests and sizes are applied by BackupEngine::validate.
 */
#include "QuarvelBackup/BackupEntry.h"

#include <limits>

#include "QuarvelCore/JSONFields.h"

namespace quarvel {

nlohmann::ordered_json BackupEntry::toJSON() const {
  // ordered_json keeps the keys in the order written here. `attributes` starts as an empty object
  // because fromJSON() refuses an entry in which it is missing or null.
  nlohmann::ordered_json json = {
      {"path", path},         {"kind", kind},
      {"bytes", bytes},       {"mode", mode},
      {"modified", modified}, {"nanos", nanos},
      {"digest", digest},     {"attributes", nlohmann::ordered_json::object()}};
  for (const auto& [name, value] : attributes) json["attributes"][name] = value;
  if (link) json["link"] = *link;
  return json;
}

std::expected<BackupEntry, std::string> BackupEntry::fromJSON(const nlohmann::json& json) {
  if (!json.is_object()) return std::unexpected("an entry is not an object");
  BackupEntry entry;
  auto path = json_fields::string(json, "path");
  if (!path) return std::unexpected(path.error());
  auto kind = json_fields::string(json, "kind");
  if (!kind) return std::unexpected(kind.error());
  const auto bytes = json_fields::int64(json, "bytes");
  if (!bytes) return std::unexpected(bytes.error());
  const auto mode = json_fields::int64(json, "mode");
  if (!mode) return std::unexpected(mode.error());
  // Checked before the cast to 16 bits, which would otherwise turn 65536 into 0.
  if (*mode < 0 || *mode > std::numeric_limits<std::uint16_t>::max()) {
    return std::unexpected("mode is out of range");
  }
  const auto modified = json_fields::int64(json, "modified");
  if (!modified) return std::unexpected(modified.error());
  const auto nanos = json_fields::int64(json, "nanos");
  if (!nanos) return std::unexpected(nanos.error());
  auto digest = json_fields::string(json, "digest");
  if (!digest) return std::unexpected(digest.error());

  const auto attributes = json.find("attributes");
  if (attributes == json.end()) return std::unexpected("missing key attributes");
  if (!attributes->is_object()) return std::unexpected("attributes is not an object");
  for (const auto& [name, value] : attributes->items()) {
    if (!value.is_string()) return std::unexpected("an attribute digest is not a string");
    entry.attributes.emplace(name, value.get<std::string>());
  }
  // A missing link and a null one both mean no link, which matches toJSON() leaving the key out.
  if (const auto link = json.find("link"); link != json.end() && !link->is_null()) {
    if (!link->is_string()) return std::unexpected("link is not a string");
    entry.link = link->get<std::string>();
  }

  entry.path = std::move(*path);
  entry.kind = std::move(*kind);
  entry.bytes = *bytes;
  entry.mode = static_cast<std::uint16_t>(*mode);
  entry.modified = *modified;
  entry.nanos = *nanos;
  entry.digest = std::move(*digest);
  return entry;
}

}  // namespace quarvel
