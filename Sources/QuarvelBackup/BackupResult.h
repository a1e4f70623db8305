#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace quarvel {

// What a finished backup creation or restore hands back. Creation fills the
// first three fields; the rest belong to restore.
struct BackupResult {
  std::string url;                                    // the finished folder
  std::int64_t files = 0;                             // manifest entries of kind "file"
  std::int64_t bytes = 0;                             // the reviewed items' sizes added up
  std::map<std::string, std::string> recoveredNames;  // top-level name to the name it took
  bool backupRetired = false;
  std::optional<std::string> retainedBackup;  // a backup restore had to leave in place

  bool operator==(const BackupResult&) const = default;
};

}  // namespace quarvel
