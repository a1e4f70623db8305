/*
 * Stacks the backup preferences above the assistant connection in one scrolling column, with a
 * divider between them. A null argument is replaced by a placeholder slot in the chosen language,
 * so neither place stays empty. Widgets passed in become children of the column and are deleted
 * with the page.
 */
#include "UI/Window/SettingsPage.h"

#include <QFrame>
#include <QVBoxLayout>

#include "UI/Shell/CategoryPreparationView.h"

namespace quarvel {

SettingsPage::SettingsPage(bool english, QWidget* backupPreferences, QWidget* assistantConnection,
                           QWidget* parent)
    : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  // Without this the column would keep its own size instead of following the viewport's width.
  setWidgetResizable(true);
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (backupPreferences == nullptr) {
    backupPreferences = new PreparationSlotView(
        english, "checkmark.shield",
        english ? QStringLiteral("Backups") : QStringLiteral("Respaldos"), column);
  }
  if (assistantConnection == nullptr) {
    assistantConnection =
        new PreparationSlotView(english, "sparkles",
                                english ? QStringLiteral("Assistant connection")
                                        : QStringLiteral("Conexi\u00F3n del asistente"),
                                column);
  }
  layout->addWidget(backupPreferences);
  auto* divider = new QFrame(column);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);
  layout->addWidget(divider);
  layout->addWidget(assistantConnection);
  // Takes the spare height, so short content stays at the top.
  layout->addStretch(1);
  setWidget(column);
}

}  // namespace quarvel
