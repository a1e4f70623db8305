#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace quarvel {

// The identity of the drive under a folder: the file system, the partition
// holding it and the physical disk of that partition. Backup creation
// compares it between source and destination and over time; the saved
// destination stores it.
struct BackupVolume {
  std::string volume;     // the file system's UUID
  std::string partition;  // the partition's UUID
  std::string wholeDisk;  // the disk's device name, without "/dev/"
  bool external = false;

  bool operator==(const BackupVolume&) const = default;

  // {"volume","partition","wholeDisk","external"}.
  nlohmann::ordered_json toJSON() const;
  // All four keys are required with their JSON types; others are ignored.
  static std::expected<BackupVolume, std::string> fromJSON(const nlohmann::json& json);
};

}  // namespace quarvel
