#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "QuarvelBackup/BackupEntry.h"
#include "QuarvelBackup/BackupError.h"

namespace quarvel {

// Why the bytes of a manifest are not one: not JSON, a required key missing,
// a value of the wrong type. Kept apart from BackupError, as a decoder's own
// error is; the reason is for diagnostics, never shown to the user.
struct ManifestDecodingError {
  std::string reason;
  bool operator==(const ManifestDecodingError&) const = default;
};

// What loading a backup may fail with.
using BackupLoadError = std::variant<BackupError, ManifestDecodingError>;

// The description of one finished backup, stored as "MANIFEST.json" in its
// folder and written once, by creation.
struct BackupManifest {
  // The layout of a backup folder on the destination.
  static constexpr std::string_view folderPrefix = "Quarvel-Backup-";  // + id
  static constexpr std::string_view incompletePrefix = ".Quarvel-Backup-incomplete-";
  // A backup set aside just before its deletion: + a UUID of its own.
  static constexpr std::string_view retiredPrefix = ".Quarvel-Backup-retired-";
  static constexpr std::string_view fileName = "MANIFEST.json";
  static constexpr std::string_view contentsName = "contents";
  static constexpr std::size_t largestSize = 4 * 1024 * 1024;
  static constexpr std::size_t mostEntries = 2200;
  // Seconds from 1970-01-01 to 2001-01-01 UTC, the date `completedAt` counts from.
  static constexpr double referenceDateOffset = 978307200.0;

  std::int64_t schema = 1;
  std::string id;          // the backup's UUID; creation writes upper-case digits
  double completedAt = 0;  // seconds since 2001-01-01T00:00:00Z
  std::string source;      // the reviewed root's path, no trailing slash
  std::int64_t retentionDays = 0;
  std::vector<BackupEntry> entries;

  bool operator==(const BackupManifest&) const = default;

  // "Quarvel-Backup-" + a UUID: the name a finished backup is published under.
  static bool publishedName(std::string_view name);
  // ".Quarvel-Backup-retired-" + a UUID: a backup under retirement, whole
  // until its first item is deleted.
  static bool retiredName(std::string_view name);

  // The bytes of the entries of kind "file"; the manifest check bounds
  // their sum.
  std::int64_t fileBytes() const;

  static double referenceSeconds(std::chrono::system_clock::time_point time);
  // The moment of a count of seconds since 2001, held within the clock's range.
  static std::chrono::system_clock::time_point timeOf(double referenceSeconds);
  std::chrono::system_clock::time_point completedAtTime() const;

  // The keys in field order.
  nlohmann::ordered_json toJSON() const;
  // Every key is required, with its exact JSON type; `completedAt` is any
  // finite JSON number. Unknown keys are ignored.
  static std::expected<BackupManifest, std::string> fromJSON(const nlohmann::json& json);

  // The bytes of "MANIFEST.json": compact JSON, keys in field order. `invalid`
  // when a text is not UTF-8 or `completedAt` is not finite, which JSON
  // cannot hold faithfully.
  std::expected<std::string, BackupError> encode() const;
  // The manifest those bytes hold. Nesting deeper than the platform decoders
  // go is refused before a tree is built.
  static std::expected<BackupManifest, ManifestDecodingError> decode(std::string_view bytes);
};

}  // namespace quarvel
