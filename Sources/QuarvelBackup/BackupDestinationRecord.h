#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "QuarvelBackup/BackupDestinationProblem.h"
#include "QuarvelBackup/BackupError.h"
#include "QuarvelBackup/BackupFailure.h"
#include "QuarvelBackup/BackupVolume.h"
#include "QuarvelBackup/BackupVolumePolicy.h"
#include "QuarvelSystem/FileSafetyCalls.h"

namespace quarvel {

// The saved identity of the folder the user chose for backups: a reference
// to it, its inode and the drive it was on when it was chosen. Every backup,
// retention and removal operation starts by resolving it, which succeeds only
// while the folder found now is still that folder on that drive.
//
// Linux keeps no folder bookmarks: the reference is the bytes of the
// folder's path, and the checks of `resolve` (a trusted folder with the saved
// inode on a drive with the saved identifiers) stand for what a bookmark
// guards.
struct BackupDestinationRecord {
  std::string bookmark;  // bytes; base64 in JSON
  std::string lastPath;  // the path when chosen, for display only
  BackupVolume volume;
  std::uint64_t inode = 0;

  bool operator==(const BackupDestinationRecord&) const = default;

  // The record of a chosen folder, as the preferences make it: the drive
  // probed first (an empty probe inspects it), then the folder opened as a
  // trusted folder and its inode read (`destination` when that fails).
  static std::expected<BackupDestinationRecord, BackupCause> make(
      std::string_view folder, const BackupVolumeProbe& probe = {},
      const FileSafetyCalls& calls = FileSafetyCalls::system());
  // The same record for a folder the user picked, refused with what the
  // checks found: also on the volume or partition of `home` (when its drive
  // can be told), and where the user may not make folders.
  static std::expected<BackupDestinationRecord, BackupDestinationRefusal> check(
      std::string_view folder, const BackupVolumeProbe& probe,
      const std::optional<std::string>& home,
      const FileSafetyCalls& calls = FileSafetyCalls::system());

  // {"bookmark","lastPath","volume","inode"}.
  nlohmann::ordered_json toJSON() const;
  // All four keys are required with their JSON types, the bookmark as
  // padded standard base64 and the inode an unsigned 64-bit integer; other
  // keys are ignored.
  static std::expected<BackupDestinationRecord, std::string> fromJSON(const nlohmann::json& json);

  // The stored text. `invalid` when a text is not UTF-8, which JSON cannot
  // hold.
  std::expected<std::string, BackupError> encode() const;
  // Strict, as for manifests: nesting beyond the platform decoders' depth is
  // refused before a tree is built.
  static std::expected<BackupDestinationRecord, std::string> decode(std::string_view bytes);

  // The folder's path, only while it is still the chosen folder: the
  // reference read back (a BookmarkResolutionError when it leads nowhere;
  // nothing is mounted), the folder opened as a trusted folder (its error
  // passes through), its inode (`destination` when it differs), the drive
  // probed (an empty probe inspects it; its error passes through) and the
  // volume and partition identifiers compared (`volume`). The whole-disk
  // identifier and the external flag are not compared. Synchronous; may
  // block while the drive is probed.
  std::expected<std::string, BackupCause> resolve(
      const BackupVolumeProbe& probe = {},
      const FileSafetyCalls& calls = FileSafetyCalls::system()) const;
};

}  // namespace quarvel
