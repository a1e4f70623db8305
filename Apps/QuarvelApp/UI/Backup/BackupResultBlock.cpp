/*
 * Lays out the outcome of a finished run from top to bottom, once, in the constructor. The success
 * line, the folder and its Show button are unconditional; renamed entries, a retired backup and a
 * retained one add their own lines. The caller's Reveal callback wires up the Show buttons, so
 * this code never opens a file manager itself.
 */
#include "UI/Backup/BackupResultBlock.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "UI/Backup/BackupSheetLabels.h"
#include "UI/Shell/TextStyle.h"

namespace quarvel {

using namespace backupSheet;

// `reveal` is called during construction and must hold a target, since calling an empty
// std::function throws. Outcome holds references, so a click handler that runs later needs its own
// copy of the folder.
BackupResultBlock::BackupResultBlock(const Outcome& outcome, bool english, const Reveal& reveal,
                                     QWidget* parent)
    : QWidget(parent) {
  const auto text = [english](const char* es, const char* en) { return pick(english, es, en); };
  const auto qt = [](const std::string& text) { return QString::fromStdString(text); };
  setObjectName(QStringLiteral("resultBlock"));
  QVBoxLayout* column = blockColumn(this, 10);
  QWidget* done =
      makeSymbolLabel("checkmark.circle",
                      text("Operación completada y verificada", "Operation completed and verified"),
                      TextStyle::body, nullptr);
  done->setObjectName(QStringLiteral("completed"));
  column->addWidget(done);
  column->addWidget(path(qt(outcome.folder), "resultPath"));
  for (const auto& [recorded, used] : outcome.recoveredNames) {
    // Only entries whose name changed get a line: {"a": "a", "b": "c"} shows just "b → c".
    if (recorded == used) continue;
    column->addWidget(path(qt(recorded) + QStringLiteral(" → ") + qt(used), "recoveredName"));
  }
  if (outcome.backupRetired) {
    QWidget* retired =
        makeSymbolLabel("checkmark.shield",
                        text("Respaldo retirado después de verificar la recuperación",
                             "Backup retired after recovery verification"),
                        TextStyle::body, nullptr);
    retired->setObjectName(QStringLiteral("backupRetired"));
    column->addWidget(retired);
  }
  // Tested apart from backupRetired. A leftover backup does not undo the success above, so it adds
  // a warning, its path and a second Show button beside the one for the result.
  if (const auto& retained = outcome.retainedBackup) {
    column->addWidget(warning(styled(
        text("La recuperación terminó, pero la retirada del respaldo no se completó. No repitas "
             "la restauración para limpiarlo; revisa esta ubicación, que puede contener una "
             "copia parcial:",
             "Recovery completed, but backup retirement did not finish. Do not repeat "
             "restoration to clean it up; inspect this location, which may contain a partial "
             "copy:"),
        TextStyle::body, "retainedWarning")));
    column->addWidget(path(qt(*retained), "retainedPath"));
    auto* show = new QPushButton(text("Mostrar respaldo pendiente", "Show remaining backup"));
    show->setObjectName(QStringLiteral("showRetained"));
    show->setAutoDefault(false);
    reveal(show, *retained);
    column->addWidget(show, 0, Qt::AlignLeft);
  }
  auto* show = new QPushButton(text("Mostrar en el gestor de archivos", "Show in file manager"));
  show->setObjectName(QStringLiteral("showResult"));
  show->setAutoDefault(false);
  reveal(show, outcome.folder);
  column->addWidget(show, 0, Qt::AlignLeft);
}

}  // namespace quarvel
