#pragma once

#include <sys/types.h>

#include <expected>
#include <functional>
#include <string_view>
#include <variant>

#include "QuarvelBackup/BackupError.h"
#include "QuarvelBackup/BackupFailure.h"
#include "QuarvelBackup/BackupVolume.h"
#include "QuarvelBackup/BackupVolumeIssue.h"
#include "QuarvelSystem/DriveFacts.h"
#include "QuarvelSystem/FileSafetyCalls.h"

namespace quarvel {

// Why a drive was not identified: a refusal the user can act on, or
// BackupError::volume for everything else.
using BackupVolumeFailure = std::variant<BackupError, BackupVolumeIssue>;

// The description of another device, by its identifier.
using DriveDescriptionReader =
    std::function<std::expected<DriveDescription, BackupVolumeFailure>(std::string_view)>;

// A drive probe: the identity of the drive under a folder.
using BackupVolumeProbe =
    std::function<std::expected<BackupVolume, BackupVolumeFailure>(std::string_view folder)>;

// Identifies the drive under a folder and refuses drives that cannot hold a
// faithful copy: other file systems, read-only volumes, volumes without
// owners, and anything that is not a volume on a partition of a physical
// disk.
struct BackupVolumePolicy {
  // The drive of an absolute folder path: the folder opened with no link in
  // its path, on a local file system, then described by `facts` and judged
  // by `resolve`. Synchronous; starts no process.
  static std::expected<BackupVolume, BackupVolumeFailure> inspect(
      std::string_view folder, const DriveFacts& facts = DriveFacts(),
      const FileSafetyCalls& calls = FileSafetyCalls::system());

  // The drive of `folder` by `probe`, or by inspect() when no probe is
  // given, a refusal as the cause that stops a backup operation.
  static std::expected<BackupVolume, BackupCause> driveOf(const BackupVolumeProbe& probe,
                                                          std::string_view folder,
                                                          const FileSafetyCalls& calls);

  // The drive of a folder on `device`, at an absolute link-free path: its
  // description from `facts`, judged by `resolve`. Any fact that cannot be
  // read is BackupError::volume.
  static std::expected<BackupVolume, BackupVolumeFailure> identify(const DriveFacts& facts,
                                                                   dev_t device,
                                                                   std::string_view path);

  // Judges the description of a folder's volume, reading the descriptions of
  // its partition and whole disk through `readInfo` (whose errors pass
  // through). A key that is missing or of another type is
  // BackupError::volume. Accepts "apfs" and "hfs", and on Linux "ext4",
  // "xfs" and "btrfs", which are judged as "apfs" is: by their one physical
  // store.
  static std::expected<BackupVolume, BackupVolumeFailure> resolve(
      const DriveDescription& description, const DriveDescriptionReader& readInfo);
};

}  // namespace quarvel
