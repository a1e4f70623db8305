#pragma once

#include <string>
#include <string_view>

namespace quarvel {

// A drive refused for a reason the user can act on. Every other reason a
// drive is refused or cannot be identified is BackupError::volume.
struct BackupVolumeIssue {
  enum class Case {
    unsupportedFormat,  // the file system is not one that keeps a faithful copy
    ownershipDisabled,  // the file system keeps no owners
    readOnly,
  };

  Case kind = Case::readOnly;
  std::string format;  // the file-system type as reported, for unsupportedFormat

  static BackupVolumeIssue unsupportedFormat(std::string type) {
    return {Case::unsupportedFormat, std::move(type)};
  }
  static BackupVolumeIssue ownershipDisabled() { return {Case::ownershipDisabled, {}}; }
  static BackupVolumeIssue readOnly() { return {Case::readOnly, {}}; }

  bool operator==(const BackupVolumeIssue&) const = default;

  // The user's text of the refusal: English, else Spanish.
  std::string message(bool english) const;
};

// The name a file-system type is shown by: "FAT32", "exFAT", "NTFS", else the
// type itself.
std::string_view fileSystemDisplayName(std::string_view type);

// The case's name, for diagnostics; never shown to the user.
std::string_view toString(BackupVolumeIssue::Case kind);

}  // namespace quarvel
