#include "UI/Backup/BackupSheetServices.h"

#include <QFileDialog>

#include "UI/Shell/AppFileDialog.h"

namespace quarvel {

namespace {

// One folder at a time, no files; the dialog lets the user make a new one.
// Links are shown as they are: the chosen path is judged without following
// any of them.
std::optional<QString> chooseWithDialog(QWidget* parent, bool english) {
  QFileDialog dialog(parent, english ? QStringLiteral("Set backup folder\u2026")
                                     : QStringLiteral("Configurar carpeta\u2026"));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
  prepareFileDialog(dialog, english);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QString folder = dialog.selectedFiles().value(0);
  if (folder.isEmpty()) return std::nullopt;
  return folder;
}

}  // namespace

BackupSheetServices BackupSheetServices::completed() const {
  BackupSheetServices filled = *this;
  if (!filled.chooseFolder) filled.chooseFolder = &chooseWithDialog;
  if (!filled.now) filled.now = [] { return std::chrono::system_clock::now(); };
  // An empty probe is the real drive's: the engine inspects it.
  return filled;
}

}  // namespace quarvel
