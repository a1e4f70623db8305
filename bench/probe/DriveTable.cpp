/*
 * Loads a table of drives from a JSON file and wraps it in a probe that answers from that table.
 * Loading strips trailing slashes from the keys and the probe strips them from the folder it is
 * asked about, because the prefix matching needs both in the same form.
 */
#include "DriveTable.h"

#include <fcntl.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"

namespace quarvel::probe {

std::expected<DriveTable, std::string> readDriveTable(const std::string& file) {
  std::ifstream stream(file);
  if (!stream) return std::unexpected("cannot read " + file);
  // With exceptions turned off, malformed text gives a discarded value, which the object test
  // below rejects too.
  const auto json = nlohmann::json::parse(stream, nullptr, false);
  if (!json.is_object()) return std::unexpected(file + " is not a JSON object");
  DriveTable table;
  for (const auto& [folder, value] : json.items()) {
    auto volume = BackupVolume::fromJSON(value);
    if (!folder.starts_with('/') || !volume) {
      return std::unexpected(file + ": " + folder + " is not an absolute folder with a drive");
    }
    table.emplace(withoutTrailingSlashes(folder), std::move(*volume));
  }
  return table;
}

BackupVolumeProbe driveTableProbe(DriveTable table) {
  return [table = std::move(table)](
             std::string_view folder) -> std::expected<BackupVolume, BackupVolumeFailure> {
    const auto refused = std::unexpected(BackupVolumeFailure(BackupError::volume));
    if (!openNoLinks(folder, O_RDONLY | O_DIRECTORY)) return refused;
    const std::string path = withoutTrailingSlashes(std::string(folder));
    const BackupVolume* best = nullptr;
    std::size_t longest = 0;
    for (const auto& [key, volume] : table) {
      // The slash test keeps "/media/a" from covering "/media/ab", where the character at index 8
      // is "b". The root needs its own case, as its slash is already part of the key.
      const bool covers =
          key == "/" || path == key || (path.starts_with(key) && path[key.size()] == '/');
      if (covers && (best == nullptr || key.size() > longest)) {
        best = &volume;
        longest = key.size();
      }
    }
    if (best == nullptr) return refused;
    return *best;
  };
}

}  // namespace quarvel::probe
