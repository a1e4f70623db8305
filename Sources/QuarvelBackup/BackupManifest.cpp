/*
 * Converts a backup's manifest to and from its JSON bytes, and recognises the folder names and
 * dates that go with it. Writing goes from encode through a check of the values to toJSON; reading
 * goes from decode through a nesting check and a parse to fromJSON, which hands each list element
 * to BackupEntry. Both directions report bad input as an error value, and fromJSON stops at the
 * first one.
 */
#include "QuarvelBackup/BackupManifest.h"

#include <algorithm>
#include <cmath>

#include "QuarvelCore/JSONFields.h"
#include "QuarvelCore/Uuid.h"
#include "QuarvelSystem/PathText.h"

namespace quarvel {
namespace {

// Covers every string toJSON writes, attribute names and values included, so a new text field has
// to be added here too.
bool textsAreUtf8(const BackupManifest& manifest) {
  if (!isValidUtf8(manifest.id) || !isValidUtf8(manifest.source)) return false;
  for (const auto& entry : manifest.entries) {
    if (!isValidUtf8(entry.path) || !isValidUtf8(entry.kind) || !isValidUtf8(entry.digest) ||
        (entry.link && !isValidUtf8(*entry.link))) {
      return false;
    }
    for (const auto& [name, value] : entry.attributes) {
      if (!isValidUtf8(name) || !isValidUtf8(value)) return false;
    }
  }
  return true;
}

// The prefix test comes first because substr throws when the name is shorter than the prefix.
bool prefixedUuid(std::string_view name, std::string_view prefix) {
  return name.starts_with(prefix) && Uuid::fromString(name.substr(prefix.size()));
}

}  // namespace

bool BackupManifest::publishedName(std::string_view name) {
  return prefixedUuid(name, folderPrefix);
}

bool BackupManifest::retiredName(std::string_view name) {
  return prefixedUuid(name, retiredPrefix);
}

std::int64_t BackupManifest::fileBytes() const {
  std::int64_t total = 0;
  for (const BackupEntry& entry : entries) {
    // A size recorded on a folder or link does not count: files of 10 and 5 bytes beside a folder
    // give 15.
    if (entry.kind == "file") total += entry.bytes;
  }
  return total;
}

// The clock counts from 1970, so 978393600 s there becomes 86400 here, one day into 2001; timeOf
// adds the offset back.
double BackupManifest::referenceSeconds(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  return duration<double>(time.time_since_epoch()).count() - referenceDateOffset;
}

std::chrono::system_clock::time_point BackupManifest::timeOf(double referenceSeconds) {
  using namespace std::chrono;
  // A recorded date beyond the clock's range would overflow the conversion.
  const double limit = duration<double>(system_clock::duration::max()).count() * 0.99;
  // The bounds stay 1% inside the clock's range because its largest count may round up as a double
  // and no longer fit. The input must not be NaN, which std::clamp cannot bound.
  const double seconds = std::clamp(referenceSeconds + referenceDateOffset, -limit, limit);
  return system_clock::time_point(duration_cast<system_clock::duration>(duration<double>(seconds)));
}

std::chrono::system_clock::time_point BackupManifest::completedAtTime() const {
  return timeOf(completedAt);
}

nlohmann::ordered_json BackupManifest::toJSON() const {
  nlohmann::ordered_json json = {{"schema", schema},
                                 {"id", id},
                                 {"completedAt", completedAt},
                                 {"source", source},
                                 {"retentionDays", retentionDays},
                                 {"entries", nlohmann::ordered_json::array()}};
  // The reference stays valid because no key is added to the object while the list grows.
  auto& list = json["entries"];
  for (const auto& entry : entries) list.push_back(entry.toJSON());
  return json;
}

// Checks shape, not meaning: `schema` is not compared with 1, `id` is not parsed as a UUID and the
// entry count is not held to mostEntries here.
std::expected<BackupManifest, std::string> BackupManifest::fromJSON(const nlohmann::json& json) {
  if (!json.is_object()) return std::unexpected("the manifest is not an object");
  BackupManifest manifest;
  const auto schema = json_fields::int64(json, "schema");
  if (!schema) return std::unexpected(schema.error());
  auto id = json_fields::string(json, "id");
  if (!id) return std::unexpected(id.error());
  const auto completedAt = json.find("completedAt");
  if (completedAt == json.end()) return std::unexpected("missing key completedAt");
  if (!completedAt->is_number()) return std::unexpected("completedAt is not a number");
  const double seconds = completedAt->get<double>();
  if (!std::isfinite(seconds)) return std::unexpected("completedAt is not finite");
  auto source = json_fields::string(json, "source");
  if (!source) return std::unexpected(source.error());
  const auto retentionDays = json_fields::int64(json, "retentionDays");
  if (!retentionDays) return std::unexpected(retentionDays.error());
  const auto entries = json.find("entries");
  if (entries == json.end()) return std::unexpected("missing key entries");
  if (!entries->is_array()) return std::unexpected("entries is not an array");
  manifest.entries.reserve(entries->size());
  for (const auto& element : *entries) {
    auto entry = BackupEntry::fromJSON(element);
    if (!entry) return std::unexpected(entry.error());
    manifest.entries.push_back(std::move(*entry));
  }
  manifest.schema = *schema;
  manifest.id = std::move(*id);
  manifest.completedAt = seconds;
  manifest.source = std::move(*source);
  manifest.retentionDays = *retentionDays;
  return manifest;
}

std::expected<std::string, BackupError> BackupManifest::encode() const {
  // Both tests must precede dump, which throws on text that is not UTF-8 and writes a number that
  // is not finite as null, which fromJSON would then refuse.
  if (!std::isfinite(completedAt) || !textsAreUtf8(*this)) {
    return std::unexpected(BackupError::invalid);
  }
  return toJSON().dump();
}

std::expected<BackupManifest, ManifestDecodingError> BackupManifest::decode(
    std::string_view bytes) {
  if (!json_fields::nestsWithin(bytes)) {
    return std::unexpected(ManifestDecodingError{"not JSON, or nested too deeply"});
  }
  // With exceptions turned off, a syntax error comes back as a discarded value, which has to be
  // tested before the tree is used.
  const auto json = nlohmann::json::parse(bytes, nullptr, false);
  if (json.is_discarded()) return std::unexpected(ManifestDecodingError{"not JSON"});
  auto manifest = fromJSON(json);
  if (!manifest) return std::unexpected(ManifestDecodingError{manifest.error()});
  return std::move(*manifest);
}

}  // namespace quarvel
