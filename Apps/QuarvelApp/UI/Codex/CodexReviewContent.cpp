/*
 * Shows a clean-up plan and, separately, the outcomes of a move. The plan view runs from
 * interrupted moves through eligible items and refusals to the control that requests the move,
 * with one card built per eligible item. Ticks and the acknowledgement go to the controller and
 * are read back from the session, so the enabled state of the buttons reflects the session at the
 * time of building. Outcomes come from the session too and need no plan.
 */
#include "UI/Codex/CodexReviewContent.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <numeric>

#include "QuarvelCodex/CodexCleanupFailure.h"
#include "QuarvelCodex/CodexCleanupPlan.h"
#include "UI/Codex/CodexPageContext.h"
#include "UI/Codex/CodexPageWidgets.h"
#include "UI/Codex/CodexProjectCleanupTexts.h"
#include "UI/Codex/TintedBox.h"
#include "UI/Pages/ModuleWidgets.h"
#include "UI/Pages/MoveJournalText.h"
#include "UI/Pages/RecoveryFolderText.h"
#include "UI/Shell/AppNotifications.h"

namespace quarvel::codex_review_content {

using namespace codex_page_widgets;
namespace texts = codex_project_texts;
using texts::pick;

// The two modes differ in what stands before a move: category mode asks for a selection, module
// mode for a selection and an acknowledgement.
QWidget* reviewContent(const CodexPageContext& page, const CodexCleanupPlan& plan) {
  const bool en = page.english();
  CodexProjectCleanupController* controller = &page.controller;
  const bool category = controller->categoryMode();
  const auto& selected = page.session().selected();
  QWidget* box = column(12);
  box->setObjectName("reviewContent");
  auto* lines = static_cast<QVBoxLayout*>(box->layout());
  // What an interrupted move left in the project comes first, with the way
  // to the page that puts it back.
  for (const std::string& folder : plan.stranded.recoveryFolders) {
    QWidget* line = status(recoveryInProjectText(folder, en), "exclamationmark.triangle", orange,
                           "interruptedMove");
    lines->addWidget(line);
    QPushButton* open = button(openTrashPageButton(en), "openTrashPage");
    QObject::connect(open, &QPushButton::clicked, open,
                     [] { AppNotifications::shared().postOpenTrashPage(); });
    lines->addWidget(open, 0, Qt::AlignLeft);
  }
  // Both lists must be empty. A plan with refused folders and no eligible ones shows its refusals
  // instead of this message.
  if (plan.items.empty() && plan.blocked.empty()) {
    lines->addWidget(status(pick(en, "Este proyecto no tiene generados compatibles para limpiar.",
                                 "This project has no supported generated files to clean."),
                            "info.circle", blue, "nothingToClean"));
  }
  if (category && !plan.items.empty()) {
    // The 64-bit start value sets the type of the running sum. With a plain 0 it would be an int,
    // and two items of 1,500,000,000 bytes would pass its limit of 2,147,483,647. The total covers
    // every eligible item, whether selected or not.
    const std::int64_t total = std::accumulate(
        plan.items.begin(), plan.items.end(), std::int64_t{0},
        [](std::int64_t sum, const TrashReviewItem& item) { return sum + item.logicalBytes; });
    QLabel* sum = moduleWidgets::titleLabel();
    sum->setObjectName("total");
    sum->setText(pick(en, "Puedes limpiar ", "You can clean ") + texts::fileBytes(total));
    lines->addWidget(sum);
  }
  // Offered from three items up; with one or two, the cards' own boxes do the job.
  if (category && plan.items.size() >= 3) {
    auto* all = new QCheckBox(
        pick(en, "Seleccionar todos los generados aptos", "Select all eligible generated folders"));
    all->setObjectName("selectAll");
    all->setChecked(controller->allSelected());
    // The clicked signal carries the new checked state and comes from the user, so the slot
    // receives true or false directly.
    QObject::connect(all, &QCheckBox::clicked, controller,
                     &CodexProjectCleanupController::setAllSelected);
    lines->addWidget(all);
  }
  for (const TrashReviewItem& item : plan.items) lines->addWidget(itemCard(page, item));
  for (const auto& [name, failure] : plan.blocked) {
    // A recovery folder is named by its path.
    const QString why = failure == CodexCleanupFailure::recoveryFolder && plan.stranded.blocks()
                            ? recoveryFolderText(plan.stranded.recoveryFolders.front(), en)
                            : qt(std::string(message(failure, en)));
    lines->addWidget(status(qt(name) + " · " + why, "lock.shield", orange, "refused"));
  }
  // With nothing eligible there is no control for moving, even if refused folders are listed
  // above.
  if (!plan.items.empty()) {
    if (category) {
      QPushButton* move = button(pick(en, "Enviar a Papelera…", "Move to Trash…"), "moveToTrash");
      move->setEnabled(!selected.empty());
      QObject::connect(move, &QPushButton::clicked, controller,
                       &CodexProjectCleanupController::requestMove);
      lines->addWidget(move, 0, Qt::AlignLeft);
    } else {
      auto* acknowledge = new QCheckBox(
          pick(en,
               "He cerrado los procesos del proyecto y revisado que no hay trabajo propio que "
               "deba conservar aquí.",
               "I have closed project processes and checked that no work of my own needs to be "
               "kept here."));
      acknowledge->setObjectName("acknowledge");
      acknowledge->setChecked(page.session().acknowledged());
      // There is nothing to confirm without a selection, so the box waits for one.
      acknowledge->setEnabled(!selected.empty());
      QObject::connect(acknowledge, &QCheckBox::clicked, controller,
                       &CodexProjectCleanupController::setAcknowledged);
      lines->addWidget(acknowledge);
      QPushButton* proceed =
          button(pick(en, "Continuar con la selección…", "Continue with selection…"), "continue");
      // Both conditions are required. Two selected items without the acknowledgement leave the
      // button disabled, and so does an acknowledgement with no selection.
      proceed->setEnabled(!selected.empty() && page.session().acknowledged());
      QObject::connect(proceed, &QPushButton::clicked, controller,
                       &CodexProjectCleanupController::requestMove);
      lines->addWidget(proceed, 0, Qt::AlignLeft);
    }
  }
  return box;
}

QWidget* itemCard(const CodexPageContext& page, const TrashReviewItem& item) {
  const bool en = page.english();
  CodexProjectCleanupController* controller = &page.controller;
  const bool category = controller->categoryMode();
  // Selection is tracked by item name, the same key the toggle sends back, so names have to be
  // unique within a plan.
  const bool chosen = page.session().selected().contains(item.name);
  auto* card =
      chosen ? new TintedBox(blue, 0.09, 0.55) : new TintedBox(secondary(page.page), 0.04, 0.2);
  card->setObjectName("itemCard");
  card->setProperty("name", qt(item.name));
  auto* line = new QHBoxLayout(card);
  line->setContentsMargins(10, 10, 10, 10);
  auto* toggle = new QCheckBox;
  toggle->setObjectName("itemToggle");
  toggle->setChecked(chosen);
  line->addWidget(toggle, 0, Qt::AlignTop);
  QString folder;
  // Any name other than ".build" is labelled as dependencies, and the manifest caption below
  // splits the same way. A further kind of folder would need its own case in both places.
  if (category) {
    folder = item.name == ".build"
                 ? pick(en, "Compilaciones temporales", "Temporary builds")
                 : pick(en, "Dependencias regenerables", "Regenerable dependencies");
  } else {
    folder = qt(item.name);
  }
  QWidget* label = column(4);
  QLabel* title = headline(folder + " · " + texts::fileBytes(item.logicalBytes), "itemTitle");
  title->setBuddy(toggle);
  label->layout()->addWidget(title);
  if (!category) {
    label->layout()->addWidget(caption(QString::number(item.fileCount) + " " +
                                       pick(en, "entradas revisadas", "entries checked")));
    label->layout()->addWidget(caption(item.name == ".build"
                                           ? QStringLiteral("Package.swift + Package.resolved")
                                           : QStringLiteral("package.json + lockfile")));
  }
  line->addWidget(label, 1);
  // The checkbox has no text of its own, so without this a screen reader would have no name for
  // it.
  toggle->setAccessibleName(title->text());
  // The name is copied into the handler because the card can outlive the plan that the item
  // reference belongs to.
  QObject::connect(
      toggle, &QCheckBox::clicked, &page.page,
      [controller, name = item.name](bool on) { controller->setItemSelected(name, on); });
  return card;
}

// Builds one entry per outcome, in the session's order, and returns an empty box when there are
// none.
QWidget* outcomeRows(const CodexPageContext& page) {
  const bool en = page.english();
  QWidget* box = column(10);
  box->setObjectName("outcomes");
  for (const TrashMoveOutcome& outcome : page.session().outcomes()) {
    QWidget* entry = column(8);
    entry->setObjectName("outcome");
    // A move that failed at the journal step gets its own explanation; other failures share the
    // advice to review again.
    entry->layout()->addWidget(
        outcome.moved
            ? status(qt(outcome.name) + " · " + pick(en, "Movido a Papelera", "Moved to Trash"),
                     "checkmark.circle", green, "outcomeStatus")
            : status(qt(outcome.name) + " · " +
                         (outcome.cacheFailure == CacheCleanupError::journal
                              ? notRecordedText(false, en)
                              : pick(en, "No movido. Revisa de nuevo.", "Not moved. Review again.")),
                     "exclamationmark.triangle", orange, "outcomeStatus"));
    // Tested apart from the moved flag, so a recovery folder is reported after a success as well
    // as after a failure.
    if (outcome.recoveryURL) {
      entry->layout()->addWidget(
          wrapped(pick(en, "Conservado en recuperación. No borres esta carpeta:",
                       "Preserved for recovery. Do not delete this folder:"),
                  "recoveryWarning"));
      entry->layout()->addWidget(selectable(caption(qt(*outcome.recoveryURL), "recoveryPath")));
      QPushButton* reveal = button(pick(en, "Mostrar recuperación en el gestor de archivos",
                                        "Show recovery in file manager"),
                                   "revealRecovery");
      page.showInFileManager(reveal, *outcome.recoveryURL);
      entry->layout()->addWidget(reveal);
      // Keeps the button at its natural width at the left; the cast relies on column() using a
      // QVBoxLayout.
      static_cast<QVBoxLayout*>(entry->layout())->setAlignment(reveal, Qt::AlignLeft);
    }
    box->layout()->addWidget(entry);
  }
  return box;
}

}  // namespace quarvel::codex_review_content
