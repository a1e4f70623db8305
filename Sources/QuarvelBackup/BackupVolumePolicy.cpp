/*
 * Judges a drive by following descriptions from the folder's volume to its partition and then to
 * the whole disk, taking part of the identity at each level. inspect() opens the folder and takes
 * its device number, identify() turns that into a description and a reader for further devices,
 * and resolve() judges them. driveOf() stands in front for backup operations and accepts a
 * substitute probe. Absent or unreadable facts end in BackupError::volume, while a
 * BackupVolumeIssue rests on a fact that was read and found unsuitable.
 */
#include "QuarvelBackup/BackupVolumePolicy.h"

#include <fcntl.h>

#include <optional>
#include <string>

#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/PathText.h"

namespace quarvel {
namespace {

// An absent key and a value of another type both give nullopt, so callers test once for either.
std::optional<std::string> text(const DriveDescription& description, const char* key) {
  if (!description.is_object()) return std::nullopt;
  const auto found = description.find(key);
  if (found == description.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// Keeps unknown apart from false: an absent WritableVolume is BackupError::volume, a false one is
// the readOnly issue.
std::optional<bool> flag(const DriveDescription& description, const char* key) {
  if (!description.is_object()) return std::nullopt;
  const auto found = description.find(key);
  if (found == description.end() || !found->is_boolean()) return std::nullopt;
  return found->get<bool>();
}

// The one physical store of a container-like file system; none when there
// are more or the list is malformed.
std::optional<std::string> onlyPhysicalStore(const DriveDescription& description) {
  const auto stores = description.find("APFSPhysicalStores");
  if (stores == description.end() || !stores->is_array() || stores->size() != 1 ||
      !stores->front().is_object()) {
    return std::nullopt;
  }
  return text(stores->front(), "APFSPhysicalStore");
}

std::unexpected<BackupVolumeFailure> refusal(BackupVolumeFailure failure) {
  return std::unexpected(std::move(failure));
}

// "/a//b/./c/" as "/a/b/c", the form mount points are listed in.
std::string plainAbsolutePath(std::string_view path) {
  std::string plain;
  for (const auto piece : pathPieces(path)) {
    if (piece == ".") continue;
    plain.push_back('/');
    plain.append(piece);
  }
  // With no piece left, as for "/.", the path is the root.
  return plain.empty() ? "/" : plain;
}

}  // namespace

std::expected<BackupVolume, BackupVolumeFailure> BackupVolumePolicy::resolve(
    const DriveDescription& description, const DriveDescriptionReader& readInfo) {
  const auto volumeError = refusal(BackupError::volume);
  if (!description.is_object()) return volumeError;

  const auto type = text(description, "FilesystemType");
  if (!type) return volumeError;
  const bool hfs = *type == "hfs";
  // The format is judged before the flags, so a read-only "exfat" drive is reported as an
  // unsupported format.
  if (!hfs && *type != "apfs" && *type != "ext4" && *type != "xfs" && *type != "btrfs") {
    return refusal(BackupVolumeIssue::unsupportedFormat(*type));
  }

  const auto writable = flag(description, "WritableVolume");
  const auto ownership = flag(description, "GlobalPermissionsEnabled");
  if (!writable || !ownership) return volumeError;
  // A volume that is both read-only and without owners is reported as read-only.
  if (!*writable) return refusal(BackupVolumeIssue::readOnly());
  if (!*ownership) return refusal(BackupVolumeIssue::ownershipDisabled());

  BackupVolume result;
  const auto volume = text(description, "VolumeUUID");
  if (!volume) return volumeError;
  result.volume = *volume;

  // An hfs volume is looked up by its own device, the other types by their store. With
  // DeviceIdentifier "disk2s1", the next reads are "disk2s1" and then its ParentWholeDisk, say
  // "disk2".
  const auto partitionIdentifier =
      hfs ? text(description, "DeviceIdentifier") : onlyPhysicalStore(description);
  if (!partitionIdentifier) return volumeError;

  const auto partition = readInfo(*partitionIdentifier);
  if (!partition) return refusal(partition.error());
  const auto partitioned = flag(*partition, "PartitionMapPartition");
  const auto partitionUUID = text(*partition, "DiskUUID");
  const auto wholeDisk = text(*partition, "ParentWholeDisk");
  if (!partitioned || !*partitioned || !partitionUUID || !wholeDisk) return volumeError;
  result.partition = *partitionUUID;
  result.wholeDisk = *wholeDisk;

  const auto disk = readInfo(*wholeDisk);
  if (!disk) return refusal(disk.error());
  const auto whole = flag(*disk, "WholeDisk");
  const auto kind = text(*disk, "VirtualOrPhysical");
  const auto internal = flag(*disk, "Internal");
  // An absent kind compares unequal to "Physical" and needs no test of its own; internal does,
  // since false is a valid answer there.
  if (!whole || !*whole || kind != "Physical" || !internal) return volumeError;
  result.external = !*internal;
  return result;
}

std::expected<BackupVolume, BackupVolumeFailure> BackupVolumePolicy::identify(
    const DriveFacts& facts, dev_t device, std::string_view path) {
  const auto description = facts.volume(device, path);
  if (!description) return refusal(BackupError::volume);
  return resolve(
      *description,
      [&](std::string_view identifier) -> std::expected<DriveDescription, BackupVolumeFailure> {
        auto info = facts.device(identifier);
        if (!info) return refusal(BackupError::volume);
        return std::move(*info);
      });
}

std::expected<BackupVolume, BackupVolumeFailure> BackupVolumePolicy::inspect(
    std::string_view folder, const DriveFacts& facts, const FileSafetyCalls& calls) {
  // The descriptor stays open to the end, so the local check and the device number concern the
  // same folder even if the path is renamed meanwhile.
  const auto opened = openNoLinks(folder, O_RDONLY | O_DIRECTORY);
  if (!opened) return refusal(BackupError::volume);
  const auto local = calls.localVolume(opened->get());
  if (!local || !*local) return refusal(BackupError::volume);
  const auto status = statOf(opened->get());
  if (!status) return refusal(BackupError::volume);
  return identify(facts, status->st_dev, plainAbsolutePath(folder));
}

std::expected<BackupVolume, BackupCause> BackupVolumePolicy::driveOf(const BackupVolumeProbe& probe,
                                                                     std::string_view folder,
                                                                     const FileSafetyCalls& calls) {
  // An empty probe tests false and selects inspect(); `calls` is used on that path alone.
  auto volume = probe ? probe(folder) : inspect(folder, DriveFacts(), calls);
  if (!volume) {
    // Once the issue is excluded, the error is the variant's other alternative, so the std::get
    // below finds a BackupError.
    if (const auto* issue = std::get_if<BackupVolumeIssue>(&volume.error())) {
      return std::unexpected(*issue);
    }
    return std::unexpected(std::get<BackupError>(volume.error()));
  }
  return std::move(*volume);
}

}  // namespace quarvel
