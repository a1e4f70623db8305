/*
 * Turns the reason a backup folder was refused into one fixed line in English or Spanish. The
 * problem code alone picks the line, except for an unsupported file system, where the refusal's
 * cause is also read to name the format. An unknown problem gives an empty string, and the
 * preferences panel then shows its general message without a cause.
 */
#include "UI/Backup/BackupDestinationTexts.h"

#include <string>
#include <variant>

namespace quarvel::backup_destination_texts {
namespace {

// Spanish comes first, the reverse of `assistant_texts::pick`. Both texts have the same type, so
// swapped arguments would compile and show the wrong language.
QString pick(bool english, const char* spanish, const char* inEnglish) {
  return QString::fromUtf8(english ? inEnglish : spanish);
}

}  // namespace

QString causeLine(const BackupDestinationRefusal& refusal, bool english) {
  using Problem = BackupDestinationProblem;
  // There is no default case, so a compiler that warns about unhandled enumerators can point out a
  // new problem that has no text yet.
  switch (refusal.problem) {
    case Problem::notFound:
      return pick(english, "Causa: la carpeta no existe o su unidad no está conectada.",
                  "Cause: the folder does not exist, or its drive is not connected.");
    case Problem::linkOnPath:
      return pick(english, "Causa: su ruta pasa por un enlace simbólico. Elige la carpeta real.",
                  "Cause: its path goes through a symbolic link. Choose the folder itself.");
    case Problem::noPermission:
      return pick(english, "Causa: no tienes permiso para escribir en esta carpeta.",
                  "Cause: you have no permission to write in this folder.");
    case Problem::notLocal:
      return pick(english,
                  "Causa: la carpeta está en un sistema de archivos de red o de espacio de "
                  "usuario (como NFS, SMB o FUSE), no en una unidad física.",
                  "Cause: the folder is on a network or user-space file system (such as NFS, "
                  "SMB or FUSE), not on a physical drive.");
    case Problem::notPhysicalPartition:
      // One code stands for two findings, a drive of the wrong kind and a drive that could not be
      // identified, so the line has to name both.
      return pick(english,
                  "Causa: su unidad no es una partición de un disco físico (por ejemplo, un "
                  "dispositivo loop, RAID o un disco virtual) o no se pudo identificar.",
                  "Cause: its drive is not a partition of a physical disk (for example a loop "
                  "device, RAID or a virtual disk), or it could not be identified.");
    case Problem::fileSystem: {
      // `get_if` gives null instead of throwing when the cause holds another type. In that case,
      // or when the format is empty, the general wording fills %1 and the English line reads
      // "Cause: the drive uses another file system, not ext4, XFS or Btrfs."
      const auto* issue = std::get_if<BackupVolumeIssue>(&refusal.cause);
      const QString name =
          issue != nullptr && !issue->format.empty()
              ? QString::fromStdString(std::string(fileSystemDisplayName(issue->format)))
              : pick(english, "otro sistema de archivos", "another file system");
      return pick(english, "Causa: la unidad usa %1, no ext4, XFS ni Btrfs.",
                  "Cause: the drive uses %1, not ext4, XFS or Btrfs.")
          .arg(name);
    }
    case Problem::readOnly:
      return pick(english, "Causa: la unidad está montada en solo lectura.",
                  "Cause: the drive is mounted read-only.");
    case Problem::ownershipDisabled:
      return pick(english,
                  "Causa: el sistema de archivos de la unidad no guarda propietarios ni permisos.",
                  "Cause: the drive's file system keeps no owners or permissions.");
    case Problem::sameDriveAsHome:
      return pick(english,
                  "Causa: la carpeta está en la misma unidad que tu carpeta personal; un "
                  "respaldo ahí se perdería con ella.",
                  "Cause: the folder is on the same drive as your home folder; a backup there "
                  "would be lost with it.");
    case Problem::notOwned:
      return pick(english, "Causa: la carpeta pertenece a otro usuario.",
                  "Cause: the folder belongs to another user.");
    case Problem::sharedWrite:
      return pick(english, "Causa: otros usuarios pueden escribir en la carpeta (grupo o todos).",
                  "Cause: other users may write in the folder (group or everyone).");
    case Problem::locked:
      return pick(english, "Causa: la carpeta está bloqueada (inmutable o solo para añadir).",
                  "Cause: the folder is locked (immutable or append-only).");
    case Problem::accessControl:
      return pick(english,
                  "Causa: la carpeta tiene entradas de control de acceso (ACL) además de sus "
                  "permisos.",
                  "Cause: the folder carries access-control entries (ACL) beyond its "
                  "permissions.");
    case Problem::unknown: return {};
  }
  // Reached only by a value that matches none of the cases; it is treated like an unknown problem.
  return {};
}

}  // namespace quarvel::backup_destination_texts
