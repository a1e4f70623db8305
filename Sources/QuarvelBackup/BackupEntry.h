#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace quarvel {

// One copied file, folder or link of a backup, as its manifest records it.
struct BackupEntry {
  // Below the backup's "contents", components joined by "/"; the first is
  // the reviewed item's own name.
  std::string path;
  std::string kind;           // "file", "directory" or "link"
  std::int64_t bytes = 0;     // bytes copied for a file; 0 for folders and links
  std::uint16_t mode = 0;     // the source's permission bits (st_mode & 0777)
  std::int64_t modified = 0;  // the source's modification time, seconds since 1970 UTC
  std::int64_t nanos = 0;     // and its nanoseconds
  std::string digest;         // a file's content digest text; empty otherwise
  std::map<std::string, std::string> attributes;  // extended attribute name to value digest
  std::optional<std::string> link;                // a link's literal target

  bool operator==(const BackupEntry&) const = default;

  // The keys in field order; "link" only when there is a target.
  nlohmann::ordered_json toJSON() const;
  // Every key but "link" is required, with its exact JSON type: integers
  // only from JSON integers that fit the field. A null "link" is none.
  // Unknown keys are ignored.
  static std::expected<BackupEntry, std::string> fromJSON(const nlohmann::json& json);
};

}  // namespace quarvel
