/*
 * Turns a drive refusal into text: message() for the user in one of two languages, toString() for
 * diagnostics. Of the three cases, only unsupportedFormat puts `format` into its message.
 */
#include "QuarvelBackup/BackupVolumeIssue.h"

namespace quarvel {

// Matches exactly; an unknown type comes back as the caller's own view, so the result must not
// outlive the text behind it.
std::string_view fileSystemDisplayName(std::string_view type) {
  if (type == "msdos") return "FAT32";
  if (type == "exfat") return "exFAT";
  if (type == "ntfs") return "NTFS";
  return type;
}

std::string BackupVolumeIssue::message(bool english) const {
  switch (kind) {
    case Case::unsupportedFormat: {
      // Copied into a string so that + can join it to the literals; a format of "msdos" gives
      // "This drive uses FAT32. Choose an ext4, ...".
      const std::string name(fileSystemDisplayName(format));
      return english
                 ? "This drive uses " + name +
                       ". Choose an ext4, XFS or Btrfs partition of a physical drive for backup. "
                       "Nothing was changed."
                 : "Esta unidad usa " + name +
                       ". Para respaldar, elige una partición ext4, XFS o Btrfs de una unidad "
                       "física. "
                       "No se modificó nada.";
    }
    case Case::ownershipDisabled:
      return english ? "Ownership is disabled on this drive. Choose a compatible drive with "
                       "ownership enabled. Quarvel did not change permissions."
                     : "Esta unidad no tiene permisos de propiedad activos. Elige una unidad "
                       "compatible con permisos activos. Quarvel no cambió permisos.";
    case Case::readOnly:
      return english ? "This drive is read-only. Choose a writable backup destination."
                     : "Esta unidad es de solo lectura. Elige un destino de respaldo con "
                       "escritura.";
  }
  // Reached by a kind outside the enumerators, whose text is empty.
  return {};
}

std::string_view toString(BackupVolumeIssue::Case kind) {
  switch (kind) {
    case BackupVolumeIssue::Case::unsupportedFormat: return "unsupportedFormat";
    case BackupVolumeIssue::Case::ownershipDisabled: return "ownershipDisabled";
    case BackupVolumeIssue::Case::readOnly: return "readOnly";
  }
  return "readOnly";
}

}  // namespace quarvel
