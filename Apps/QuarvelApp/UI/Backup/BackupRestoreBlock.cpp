/*
 * Builds, in a single pass of the constructor, the part of a restore sheet where the user picks a
 * backup and its destination. Which widgets appear depends on which optionals of State hold a
 * value. User actions leave as signals, and the state itself is only read here. There is no update
 * method, so a changed state is shown by building a new block.
 */
#include "UI/Backup/BackupRestoreBlock.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "UI/Backup/BackupSheetLabels.h"
#include "UI/Shell/TextStyle.h"

namespace quarvel {

using namespace backupSheet;

namespace {

bool dockerImage(const BackupManifest& manifest) {
  return manifest.source.starts_with("docker-image://");
}

}  // namespace

// The references in State are read only while this constructor runs, so they need not outlive it.
BackupRestoreBlock::BackupRestoreBlock(const State& state, bool english, QWidget* parent)
    : QWidget(parent) {
  const auto text = [english](const char* es, const char* en) { return pick(english, es, en); };
  const auto qt = [](const std::string& text) { return QString::fromStdString(text); };
  QVBoxLayout* column = blockColumn(this, 14);
  auto* choose = new QPushButton(text("Elegir respaldo Quarvel…", "Choose Quarvel backup…"));
  choose->setObjectName(QStringLiteral("chooseBackup"));
  // Push buttons in a QDialog are auto-default, so without this Enter could open the backup
  // chooser.
  choose->setAutoDefault(false);
  connect(choose, &QPushButton::clicked, this, &BackupRestoreBlock::chooseBackupRequested);
  column->addWidget(choose, 0, Qt::AlignLeft);
  if (state.backup) column->addWidget(path(qt(*state.backup), "backupPath"));
  // Everything below depends on the manifest; until it is present, only the button and any chosen
  // path are shown.
  if (const auto& manifest = state.manifest) {
    const bool image = dockerImage(*manifest);
    column->addWidget(styled(text("Elementos registrados", "Recorded entries") + ": " +
                                 QString::number(manifest->entries.size()),
                             TextStyle::body, "recordedEntries"));
    column->addWidget(
        path(text("Origen registrado", "Recorded origin") + ": " + qt(manifest->source),
             "recordedOrigin"));
    column->addWidget(styled(
        text("Los hashes detectan alteraciones; no certifican quién creó un respaldo. Usa solo "
             "tus propias copias. Los enlaces conservan su destino literal y no respaldan su "
             "contenido externo.",
             "Hashes detect changes; they do not certify who created a backup. Use only your own "
             "copies. Links retain their literal target and do not back up external contents."),
        TextStyle::body, "hashNote"));
    if (image) {
      column->addWidget(warning(
          styled(text("Respaldo de imagen: usa Módulos → Docker → Restaurar imagen respaldada.",
                      "Image backup: use Modules → Docker → Restore backed-up image."),
                 TextStyle::body, "imageNote")));
    }
    auto* different =
        new QCheckBox(text("Restaurar en otra carpeta", "Restore to a different folder"));
    different->setObjectName(QStringLiteral("differentFolder"));
    // Set before the connection below, so restoring the initial tick does not emit
    // differentFolderToggled as if the user had clicked.
    different->setChecked(state.differentFolder);
    // An image is restored from the Docker module, as the note above says, so the folder choice is
    // locked for it.
    different->setEnabled(!image);
    connect(different, &QCheckBox::toggled, this, &BackupRestoreBlock::differentFolderToggled);
    column->addWidget(different);
    // Follows the state passed in, not the checkbox: a click only emits the signal, and this part
    // changes when a block is built with the new value.
    if (state.differentFolder) {
      auto* change = new QPushButton(text("Cambiar carpeta…", "Change folder…"));
      change->setObjectName(QStringLiteral("changeFolder"));
      change->setAutoDefault(false);
      connect(change, &QPushButton::clicked, this, &BackupRestoreBlock::changeFolderRequested);
      column->addWidget(change, 0, Qt::AlignLeft);
      column->addWidget(caption(text("Se recuperará dentro de una carpeta nueva en ese destino.",
                                     "A new recovery folder will be created at this destination."),
                                "destinationCaption"));
    } else {
      column->addWidget(caption(
          text("Destino automático: la ruta original. Si un nombre existe, se conservan ambos; "
               "la copia lleva el sufijo recovered. No se fusionan carpetas ni se sobrescriben "
               "archivos.",
               "Automatic destination: the original location. Existing names are kept; the "
               "recovered copy gets a recovered suffix. Folders are never merged and files are "
               "never overwritten."),
          "destinationCaption"));
    }
    if (state.target) column->addWidget(path(qt(state.target->root), "targetRoot"));
  }
}

}  // namespace quarvel
