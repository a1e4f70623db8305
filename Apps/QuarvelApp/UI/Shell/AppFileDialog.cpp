#include "UI/Shell/AppFileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSize>

namespace quarvel {

QString AppFileIconProvider::type(const QFileInfo& info) const {
  const auto pick = [this](const char* spanish, const char* english) {
    return QString::fromUtf8(english_ ? english : spanish);
  };
  if (info.isRoot()) return pick("Unidad", "Drive");
  if (info.isDir()) return pick("Carpeta", "Folder");
  if (info.isFile()) {
    const QString suffix = info.suffix().toUpper();
    if (suffix.isEmpty()) return pick("Archivo", "File");
    return english_ ? suffix + QStringLiteral(" file") : QStringLiteral("Archivo ") + suffix;
  }
  if (info.isSymLink()) return pick("Enlace", "Link");
  return pick("Desconocido", "Unknown");
}

const AppFileIconProvider& AppFileIconProvider::shared(bool english) {
  // Never destroyed: a file-information worker may outlive every dialog.
  static const auto* spanishProvider = new AppFileIconProvider(false);
  static const auto* englishProvider = new AppFileIconProvider(true);
  return english ? *englishProvider : *spanishProvider;
}

void prepareFileDialog(QFileDialog& dialog, bool english, const QString& start) {
  // Qt takes a provider it may ask from its worker without changing it.
  dialog.setIconProvider(const_cast<AppFileIconProvider*>(&AppFileIconProvider::shared(english)));
  dialog.setDirectory(start.isEmpty() ? QDir::homePath() : start);
  // Qt's own dialog opens at a size that cuts its list's last column (the
  // modification date) and elides the dates.
  dialog.resize(dialog.sizeHint().expandedTo(QSize(820, 500)));
}

}  // namespace quarvel
