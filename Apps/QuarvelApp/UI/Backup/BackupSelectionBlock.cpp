/*
 * Lays out the backup half of the sheet from the plan and destination passed to the constructor.
 * The rows are built once and nothing updates them afterwards, so a changed destination needs a
 * new block, which BackupView makes at each rebuild. The block changes no settings itself: a press
 * on its button leaves as settingsRequested, and the owner opens the settings.
 */
#include "UI/Backup/BackupSelectionBlock.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "UI/Backup/BackupSheetLabels.h"
#include "UI/Shell/TextStyle.h"

namespace quarvel {

using namespace backupSheet;

BackupSelectionBlock::BackupSelectionBlock(
    const TrashReviewPlan& plan, const std::optional<BackupDestinationRecord>& destination,
    bool english, QWidget* parent)
    : QWidget(parent) {
  const auto text = [english](const char* es, const char* en) { return pick(english, es, en); };
  const auto qt = [](const std::string& text) { return QString::fromStdString(text); };
  QVBoxLayout* column = blockColumn(this, 14);
  column->addWidget(path(qt(plan.scope.root), "scopeRoot"));
  // With 3 eligible and 1 blocked item the English line reads "Eligible selected items: 3 ·
  // Blocked items excluded: 1".
  column->addWidget(styled(text("Seleccionados aptos", "Eligible selected items") + ": " +
                               QString::number(plan.items.size()) + " · " +
                               text("Bloqueados fuera del respaldo", "Blocked items excluded") +
                               ": " + QString::number(plan.blocked.size()),
                           TextStyle::headline, "countLine"));
  for (const TrashReviewItem& item : plan.items) {
    const TrashExceptionSummary& exceptions = item.exceptions;
    QString line = qt(item.name);
    // One exception of any kind marks the row. With 0 project entries, 2 symbolic links and 0
    // shared-write entries the sum is 2, so the suffix is added; three zeros leave the bare name.
    if (exceptions.projectEntries + exceptions.symbolicLinks + exceptions.sharedWriteEntries >= 1) {
      line += text(" · excepciones de revisión activadas", " · review exceptions enabled");
    }
    column->addWidget(styled(line, TextStyle::body, "readyItem"));
  }
  // Blocked items get rows of their own with the reason, so the user sees what the copy will leave
  // out.
  for (const TrashReviewFailure& failure : plan.blocked) {
    column->addWidget(warning(caption(qt(failure.message(english, true)), "blockedItem")));
  }
  column->addWidget(
      styled(text("Se permite una partición ext4, XFS o Btrfs de una unidad física, con permisos "
                  "activos, en unidad externa o partición diferente. Otro subvolumen del mismo "
                  "sistema de archivos no cuenta. Una partición en el "
                  "mismo disco no protege contra su fallo físico. Si no se puede comprobar la "
                  "separación, se bloquea.",
                  "Requires an ext4, XFS or Btrfs partition of a physical drive, with ownership "
                  "enabled, on an external drive or separate partition. Another subvolume of the "
                  "same file system is not enough. A "
                  "partition on the same disk does not protect from disk failure. Unverifiable "
                  "separation is blocked."),
             TextStyle::body, "driveRequirements"));
  // The recorded path is shown without being resolved. Whether the folder can be reached is found
  // out when the run starts, so this row does not promise that the drive is connected.
  if (destination) {
    column->addWidget(path(
        text("Destino configurado", "Configured destination") + ": " + qt(destination->lastPath),
        "configuredDestination"));
    column->addWidget(caption(text("Se usará esta carpeta sin volver a pedir una ubicación.",
                                   "This folder will be used without asking for a location "
                                   "again.")));
  } else {
    QWidget* missing =
        makeSymbolLabel("exclamationmark.triangle",
                        text("Configura una carpeta de respaldo en Ajustes para continuar.",
                             "Set a backup folder in Settings to continue."),
                        TextStyle::body, nullptr);
    missing->setObjectName(QStringLiteral("destinationMissing"));
    // The symbol label is a composite widget, and its text is found by the object name "text".
    // Without a child of that name the row still appears, in its ordinary colour.
    if (auto* missingText = missing->findChild<QLabel*>(QStringLiteral("text"))) {
      warning(missingText);
    }
    column->addWidget(missing);
  }
  auto* settings = new QPushButton(text("Ajustes de respaldo…", "Backup settings…"));
  settings->setObjectName(QStringLiteral("backupSettings"));
  // In a dialog, push buttons are auto-default and Enter may press them; this one must be pressed
  // on purpose.
  settings->setAutoDefault(false);
  connect(settings, &QPushButton::clicked, this, &BackupSelectionBlock::settingsRequested);
  column->addWidget(settings, 0, Qt::AlignLeft);
}

}  // namespace quarvel
