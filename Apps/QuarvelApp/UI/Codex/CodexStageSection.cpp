/*
 * Turns the controller's current stage into two widgets, a heading and the content below it. Both
 * functions read the controller and its session through the page context, build their widgets new
 * on each call and keep nothing between calls, so a change of stage shows only once the caller
 * builds again. The project list, the reviewed plan and the outcome rows come from other builders;
 * the Stop button is the one control connected here. Texts are picked in Spanish or English as
 * page.english() says.
 */
#include "UI/Codex/CodexStageSection.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "UI/Codex/CodexPageContext.h"
#include "UI/Codex/CodexPageWidgets.h"
#include "UI/Codex/CodexProjectCleanupTexts.h"
#include "UI/Codex/CodexProjectList.h"
#include "UI/Codex/CodexReviewContent.h"
#include "UI/Pages/ModuleWidgets.h"
#include "UI/Shell/OutcomeHeadline.h"

namespace quarvel::codex_stage_section {

using namespace codex_page_widgets;
namespace texts = codex_project_texts;
using texts::pick;

// The title label is made before the layout is decided, because it ends up either inside the
// outcome headline or directly in the box. In the direct case the box owns the label, so the
// pointer handed out through `title` is good only while the returned box lives.
QWidget* stageHeading(const CodexPageContext& page, QLabel*& title) {
  const bool en = page.english();
  const CodexProjectCleanupController& controller = page.controller;
  const CodexCleanupSession& session = page.session();
  QWidget* box = column(4);
  title = headline(controller.stageTitle(), "stageTitle");
  title->setAccessibleName(title->text());
  // Labels are left out of the tab order by default; this lets the keyboard reach the title.
  title->setFocusPolicy(Qt::TabFocus);
  const auto& outcomes = session.outcomes();
  // The count needs both the finished stage and at least one outcome. A move that finished with no
  // outcomes falls back to the plain title, so a count of 0 of 0 is not shown.
  if (controller.stage() == CodexCleanupStage::finished && !outcomes.empty()) {
    // Counts the outcomes whose `moved` holds: with five outcomes of which three moved, the
    // headline receives 3 and 5.
    const auto moved = std::ranges::count_if(outcomes, &TrashMoveOutcome::moved);
    box->layout()->addWidget(makeOutcomeHeadline("checkmark.circle", title, moved,
                                                 static_cast<std::int64_t>(outcomes.size())));
  } else {
    box->layout()->addWidget(title);
  }
  // The line needs a review time, and category mode leaves it out even when there is one. Revision
  // 3 in English gives "Review #3 · " followed by the date label.
  const auto& reviewedAt = session.reviewedAt();
  if (!controller.categoryMode() && reviewedAt) {
    box->layout()->addWidget(caption(pick(en, "Revisión", "Review") + " #" +
                                         QString::number(session.revision()) + " · " +
                                         texts::dateLabel(reviewedAt, en),
                                     "reviewLine"));
  }
  return box;
}

// Each case returns a widget of its own, so the caller gets one tree per call and has to give it a
// parent or delete it. A stage with nothing to show still yields an empty widget, not null.
QWidget* stageContent(const CodexPageContext& page) {
  const bool en = page.english();
  // The context is const, but the Stop connection below needs a controller it may change, hence
  // the non-const pointer.
  CodexProjectCleanupController* controller = &page.controller;
  const CodexCleanupSession& session = page.session();
  // There is no default on purpose of the switch: a compiler with switch warnings on can then
  // point out a stage that was added without a case.
  switch (controller->stage()) {
    case CodexCleanupStage::discovering:
      return progress(pick(en, "Leyendo ubicaciones conocidas. No se mueve ningún archivo.",
                           "Reading known locations. No files are moved."),
                      "discoveryProgress");
    case CodexCleanupStage::choosingList: return codex_project_list::discoveryResults(page);
    case CodexCleanupStage::choosingManual:
      return wrapped(pick(en,
                          "Elegir carpeta no inicia la revisión ni selecciona archivos para "
                          "limpiar.",
                          "Choosing a folder does not start review or select files for cleanup."),
                     "manualNote");
    case CodexCleanupStage::selected: {
      const auto& root = session.root();
      // A project protected by the user's decision gets a note in place of the invitation to
      // review. Without a root there is nothing to look up, and the invitation is shown.
      if (root && controller->protectedByDecisions(*root)) {
        return wrapped(pick(en,
                            "Cambia la marca si quieres volver a revisarlo. No se movió ningún "
                            "archivo.",
                            "Change the status if you want to review it again. No files were "
                            "moved."),
                       "blockedNote");
      }
      // The category page has no Review now; its button is Analyze again.
      return status(controller->categoryMode()
                        ? pick(en,
                               "Pulsa Volver a analizar para comprobar este proyecto. La lista de "
                               "búsqueda no es una autorización para limpiar.",
                               "Press Analyze again to check this project. The search list is not "
                               "cleanup authorization.")
                        : pick(en,
                               "Pulsa Revisar ahora para comprobar este proyecto. La lista de "
                               "búsqueda no es una autorización para limpiar.",
                               "Press Review now to check this project. The search list is not "
                               "cleanup authorization."),
                    "info.circle", blue, "invitation");
    }
    case CodexCleanupStage::reviewing:
      return progress(pick(en,
                           "Revisando archivos, Git y procesos abiertos. La revisión anterior ya "
                           "no es válida.",
                           "Checking files, Git and open processes. The previous review is no "
                           "longer valid."),
                      "reviewProgress");
    case CodexCleanupStage::reviewed:
      // The plan is tested even in the reviewed stage, since reviewContent() takes a reference and
      // must not be given an absent plan.
      if (const auto& plan = session.plan()) {
        return codex_review_content::reviewContent(page, *plan);
      }
      return new QWidget;
    case CodexCleanupStage::moving: {
      QWidget* box = column(8);
      box->layout()->addWidget(progress(
          pick(en, "Puedes detener los elementos pendientes después de terminar el actual.",
               "You can stop pending items after the current one finishes."),
          "moveProgress"));
      QPushButton* stop = button(
          pick(en, "Detener después del elemento actual", "Stop after current item"), "stop");
      // The click calls stop() on the controller directly. Qt drops the connection when either the
      // button or the controller is destroyed, so rebuilding the page leaves no stale one behind.
      QObject::connect(stop, &QPushButton::clicked, controller,
                       &CodexProjectCleanupController::stop);
      box->layout()->addWidget(stop);
      // Without the alignment the button would stretch across the whole column. The static cast
      // holds only as long as column() installs a QVBoxLayout.
      static_cast<QVBoxLayout*>(box->layout())->setAlignment(stop, Qt::AlignLeft);
      return box;
    }
    case CodexCleanupStage::finished: {
      QWidget* box = column(12);
      // A finished move can still carry an error. It goes above the outcome rows and does not
      // replace them, so the folders already handled stay listed.
      if (!session.error().isEmpty()) {
        box->layout()->addWidget(status(session.error(), "pause.circle", orange, "stopped"));
      }
      box->layout()->addWidget(codex_review_content::outcomeRows(page));
      // Each mode names the buttons its own header shows.
      box->layout()->addWidget(status(
          controller->categoryMode()
              ? pick(en,
                     "Para comprobar lo que queda o una carpeta recuperada, pulsa Volver a "
                     "analizar. Cambiar proyecto hace una búsqueda nueva; no reutiliza el "
                     "inventario anterior.",
                     "To check remaining or restored folders, press Analyze again. Change "
                     "project runs a new search; it does not reuse the previous inventory.")
              : pick(en,
                     "Para comprobar lo que queda o una carpeta recuperada, pulsa Revisar ahora. "
                     "Volver a proyectos hace una búsqueda nueva; no reutiliza el inventario "
                     "anterior.",
                     "To check remaining or restored folders, press Review now. Back to projects "
                     "runs a new search; it does not reuse the previous inventory."),
          "arrow.clockwise", blue, "afterMove"));
      return box;
    }
    case CodexCleanupStage::failed: {
      QWidget* failure = status(session.error(), "exclamationmark.triangle", orange, "failure");
      // With no detail the status widget is returned as it is; the column is built only when there
      // is a second line to put under it.
      if (session.errorDetail().isEmpty()) return failure;
      QWidget* box = column(6);
      box->layout()->addWidget(failure);
      QLabel* holders = moduleWidgets::captionLabel();
      holders->setText(session.errorDetail());
      // Lets the user copy the detail text with the mouse.
      holders->setTextInteractionFlags(Qt::TextSelectableByMouse);
      holders->setObjectName("holders");
      box->layout()->addWidget(holders);
      return box;
    }
  }
  // Reached only by a stage value that has no case above, as each case returns.
  return new QWidget;
}

}  // namespace quarvel::codex_stage_section
