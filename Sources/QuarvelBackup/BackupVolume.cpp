/*
 * Converts a drive identity to JSON and back under the same four keys, which both directions must
 * spell alike.
 */
#include "QuarvelBackup/BackupVolume.h"

#include "QuarvelCore/JSONFields.h"

namespace quarvel {

nlohmann::ordered_json BackupVolume::toJSON() const {
  return {{"volume", volume},
          {"partition", partition},
          {"wholeDisk", wholeDisk},
          {"external", external}};
}

// Stops at the first field that fails and returns its error, so no partly filled volume is handed
// out.
std::expected<BackupVolume, std::string> BackupVolume::fromJSON(const nlohmann::json& json) {
  auto volume = json_fields::string(json, "volume");
  if (!volume) return std::unexpected(volume.error());
  auto partition = json_fields::string(json, "partition");
  if (!partition) return std::unexpected(partition.error());
  auto wholeDisk = json_fields::string(json, "wholeDisk");
  if (!wholeDisk) return std::unexpected(wholeDisk.error());
  const auto external = json_fields::boolean(json, "external");
  if (!external) return std::unexpected(external.error());
  // Values are given in the struct's field order; swapping two of the strings would still compile.
  return BackupVolume{std::move(*volume), std::move(*partition), std::move(*wholeDisk), *external};
}

}  // namespace quarvel
