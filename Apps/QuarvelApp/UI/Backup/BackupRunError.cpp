/*
 * Turns the error of a failed run into the single paragraph the sheet shows, in one of two
 * languages. The unavailable folder is tested first and returns at once, because it has no engine
 * cause and std::get on the other alternative would throw. An engine error is then reduced to its
 * BackupError: space and volume have texts of their own, and whatever remains gets the general
 * text.
 */
#include "UI/Backup/BackupRunError.h"

#include <optional>

#include "UI/Backup/BackupSheetLabels.h"

namespace quarvel {

QString backupFailureText(const BackupRunError& error, bool english) {
  const auto text = [english](const char* es, const char* en) {
    return backupSheet::pick(english, es, en);
  };
  if (std::holds_alternative<BackupDestinationUnavailable>(error)) {
    return text(
        "La carpeta de respaldo configurada no está disponible o su unidad cambió. Conecta la "
        "unidad correcta o revisa Ajustes. No se usó otra carpeta ni se modificó el origen.",
        "The configured backup folder is unavailable or its drive changed. Connect the correct "
        "drive or check Settings. No other folder was used and originals were not modified.");
  }
  // An empty optional compares unequal to any enumerator, so a cause without a BackupError passes
  // both tests below and ends in the general text.
  const std::optional<BackupError> engine =
      backupErrorOf(causeOf(std::get<BackupOperationError>(error)));
  if (engine == BackupError::space) {
    return text(
        "Espacio insuficiente para la copia y su margen de seguridad. No se modificó el "
        "origen.",
        "Insufficient space for the copy and safety margin. Originals unchanged.");
  }
  if (engine == BackupError::volume) {
    return text(
        "No se pudo verificar una unidad externa o partición separada con formato y "
        "permisos compatibles. No se modificó el origen.",
        "Could not verify a compatible external drive or separate partition with "
        "ownership enabled. Originals unchanged.");
  }
  // Reached by backups and restores alike, so the wording has to hold for both. BackupView::run
  // also lands here with BackupError::invalid when a run lacks its destination, backup or target.
  return text(
      "La operación no se completó: cancelación, cambios, permisos especiales, desconexión o "
      "datos incompatibles. El origen y los archivos existentes no se borraron. Si la "
      "restauración original se interrumpió, algunos elementos pueden haberse recuperado; la "
      "carpeta incompleta conserva el registro de nombres. Si se creó una carpeta "
      ".Quarvel-Backup-incomplete- o .Quarvel-Restore-incomplete-, consérvala para revisar; no "
      "sirve como respaldo verificado. Los gestores de archivos suelen mostrar los elementos "
      "ocultos con Ctrl+H.",
      "Operation did not complete: cancellation, changes, special permissions, disconnection or "
      "unsupported data. Originals and existing files were not deleted. If an original-location "
      "restore was interrupted, some items may already be recovered; the incomplete folder "
      "retains the name journal. If a .Quarvel-Backup-incomplete- or .Quarvel-Restore-incomplete- "
      "folder was created, keep it for inspection; it is not a verified backup. File managers "
      "usually show hidden items with Ctrl+H.");
}

}  // namespace quarvel
