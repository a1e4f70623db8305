#include "UI/Pages/RecoveryFolderText.h"

namespace quarvel {

QString recoveryFolderText(const std::string& folder, bool english) {
  const QString path = QString::fromStdString(folder);
  if (english) {
    return QStringLiteral(
               "Possible interrupted Trash operations: %1. Inspect these folders in the file "
               "manager and check Trash. They may contain data or RECUPERACION.json. Do not "
               "delete without checking; they are never automatically cleaned.")
        .arg(path);
  }
  return QStringLiteral(
             "Posibles operaciones de Papelera interrumpidas: %1. Revisa estas carpetas en el "
             "gestor de archivos y la Papelera. Pueden contener datos o un registro "
             "RECUPERACION.json. No las elimines sin comprobarlo; no se limpian "
             "automáticamente.")
      .arg(path);
}

}  // namespace quarvel
