/*
 * Builds the top of the clean-up page in one pass, from the state that the controller and session
 * hold while the constructor runs. The controller's category mode selects one of two layouts, and
 * both show the same selection banner once a root is chosen. Button clicks and the manual toggle
 * go straight to controller slots, which own the state. Nothing here updates a label or an enabled
 * flag after construction, so a later change of state shows once a new header is built.
 */
#include "UI/Codex/CodexProjectHeader.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "Platform/CodexProjectDecisionsObject.h"
#include "UI/Codex/CodexDecisionEditors.h"
#include "UI/Codex/CodexDisclosures.h"
#include "UI/Codex/CodexPageContext.h"
#include "UI/Codex/CodexPageWidgets.h"
#include "UI/Codex/CodexProjectCleanupTexts.h"
#include "UI/Codex/TintedBox.h"
#include "UI/Pages/ModuleWidgets.h"

namespace quarvel {

using namespace codex_page_widgets;
using codex_decision_editors::decisionControls;
using codex_decision_editors::reminderField;
using codex_project_texts::pick;

// The context is kept by reference, not copied, so it has to stay alive for as long as any method
// here may run.
CodexProjectHeader::CodexProjectHeader(const CodexPageContext& page) : page_(page) {
  auto* lines = new QVBoxLayout(this);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(10);
  if (page_.controller.categoryMode()) {
    buildCategory(lines);
  } else {
    buildLegacy(lines);
  }
}

void CodexProjectHeader::buildCategory(QVBoxLayout* lines) {
  const bool en = page_.english();
  CodexProjectCleanupController* controller = &page_.controller;
  const bool working = controller->working();
  // Empty while no project is chosen, so it is tested before each dereference. It also decides the
  // label of the first button and whether the lower half of the page is built.
  const auto& root = page_.session().root();
  setObjectName("categoryHeader");

  auto* top = new QHBoxLayout;
  QLabel* title = moduleWidgets::titleLabel();
  title->setText(QStringLiteral("Codex"));
  title->setObjectName("title");
  QFont large = title->font();
  // Scales from the title's own size instead of setting a fixed one, so a 20 point title becomes
  // 26 point.
  large.setPointSizeF(large.pointSizeF() * 1.3);
  title->setFont(large);
  top->addWidget(icon("command", 28));
  top->addWidget(title);
  top->addStretch(1);
  // One button serves both cases: the root changes its label, while the click goes to discover
  // either way.
  QPushButton* discover = button(
      root ? pick(en, "Cambiar proyecto", "Change project") : pick(en, "Analizar", "Analyze"),
      "discover");
  // Disabled while the controller is working, as are the demo and choose buttons, so that none of
  // them starts a second operation over a running one.
  discover->setEnabled(!working);
  connect(discover, &QPushButton::clicked, controller, &CodexProjectCleanupController::discover);
  top->addWidget(discover);
  if (controller->demoRoot()) {
    QPushButton* demo = button(QStringLiteral("Demo"), "demo");
    demo->setEnabled(!working);
    connect(demo, &QPushButton::clicked, controller, &CodexProjectCleanupController::runDemo);
    top->addWidget(demo);
  }
  lines->addLayout(top);

  lines->addWidget(wrapped(pick(en,
                                "Elige un proyecto y descubre qué generados puedes limpiar. Tu "
                                "código y conversaciones se conservan.",
                                "Choose a project and find build files you can clean. Your code "
                                "and conversations are kept."),
                           "introduction"));

  QPushButton* choose = button(pick(en, "Elegir proyecto…", "Choose project…"), "choose");
  choose->setEnabled(!working);
  connect(choose, &QPushButton::clicked, controller, &CodexProjectCleanupController::choose);
  QWidget* other = column(6, {choose});
  // Without the alignment the button would stretch to the column's full width. The unchecked cast
  // relies on column() laying its children out in a QVBoxLayout.
  static_cast<QVBoxLayout*>(other->layout())->setAlignment(choose, Qt::AlignLeft);
  lines->addWidget(page_.disclosures.group(
      "otherLocation", pick(en, "Elegir otra ubicación", "Choose another location"), other));

  if (root) {
    lines->addWidget(selectionBanner(*root));
    lines->addWidget(decisionControls(page_, *root));
    QWidget* note = reminderField(
        page_, *root, pick(en, "¿Para qué sirve este proyecto?", "What is this project for?"));
    // The field is locked while work is in progress, so the note can't be edited from here until
    // the page is built again.
    note->setEnabled(!working);
    QWidget* reminder = column(4, {note});
    QLabel* saved = caption(pick(en, "Se guarda automáticamente solo en este equipo.",
                                 "Saved automatically on this computer only."));
    reminder->layout()->addWidget(saved);
    lines->addWidget(
        page_.disclosures.group("reminder", pick(en, "Recordatorio", "Reminder"), reminder));
    // Read once and used twice, so the notice and the disabled button below can't disagree.
    const bool blocked = controller->blocked();
    if (blocked) {
      lines->addWidget(
          status(page_.decisions.unavailable()
                     ? pick(en, "Tus marcas no se pudieron verificar · limpieza bloqueada",
                            "Your decisions could not be verified · cleanup blocked")
                     : pick(en, "Conservado · limpieza bloqueada", "Kept · cleanup blocked"),
                 "lock.shield", blue, "blockedNotice"));
    }
    // Left out during work, but present and disabled when blocked, where the notice above gives
    // the reason.
    if (!working) {
      QPushButton* again = button(pick(en, "Volver a analizar", "Analyze again"), "analyzeAgain");
      again->setEnabled(!blocked);
      connect(again, &QPushButton::clicked, controller, &CodexProjectCleanupController::review);
      lines->addWidget(again, 0, Qt::AlignLeft);
    }
  }
}

// Fills the module mode layout and is the one place that assigns reviewNow_. The banner comes
// last, below the row of buttons.
void CodexProjectHeader::buildLegacy(QVBoxLayout* lines) {
  const bool en = page_.english();
  CodexProjectCleanupController* controller = &page_.controller;
  const bool working = controller->working();
  const auto& root = page_.session().root();
  setObjectName("legacyHeader");
  QLabel* title = moduleWidgets::titleLabel();
  title->setObjectName("title");
  title->setText(
      pick(en, "Proyectos · revisión de generados", "Projects · generated folders review"));
  title->setAccessibleName(title->text());
  lines->addWidget(title);
  lines->addWidget(wrapped(pick(en,
                                "Encuentra un proyecto y revisa .build o node_modules. El proyecto "
                                "completo y los datos internos de Codex no se eliminan.",
                                "Find a project and review .build or node_modules. The full "
                                "project and Codex internal data are not deleted."),
                           "introduction"));
  auto* manual = new QCheckBox(pick(en, "Elegir carpeta manualmente", "Choose folder manually"));
  manual->setObjectName("manual");
  // Set before the connection is made, because toggled also fires on a programmatic change. In the
  // other order, building a header with the box checked would call setManual.
  manual->setChecked(controller->manual());
  manual->setEnabled(!working);
  connect(manual, &QCheckBox::toggled, controller, &CodexProjectCleanupController::setManual);
  lines->addWidget(manual);

  auto* row = new QHBoxLayout;
  // Both branches assign it, so it is not null when it is enabled and added below.
  QPushButton* first = nullptr;
  if (controller->manual()) {
    first = button(pick(en, "Elegir proyecto…", "Choose project…"), "choose");
    connect(first, &QPushButton::clicked, controller, &CodexProjectCleanupController::choose);
  } else {
    // With a root already chosen, the same discover call is offered as the way back to the list.
    first = button(root ? pick(en, "Volver a proyectos", "Back to projects")
                        : pick(en, "Buscar proyectos", "Find projects"),
                   "discover");
    connect(first, &QPushButton::clicked, controller, &CodexProjectCleanupController::discover);
  }
  first->setEnabled(!working);
  row->addWidget(first);
  reviewNow_ = button(pick(en, "Revisar ahora", "Review now"), "reviewNow");
  // Needs both a chosen root and an idle controller. With a root but work in progress it stays
  // disabled.
  reviewNow_->setEnabled(root.has_value() && !working);
  connect(reviewNow_, &QPushButton::clicked, controller, &CodexProjectCleanupController::review);
  row->addWidget(reviewNow_);
  if (controller->discovering()) {
    auto* bar = new QProgressBar;
    // Equal minimum and maximum turn the bar into a busy indicator, as the search reports no
    // fraction done here.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(60);
    row->addWidget(bar);
    // Not tied to the working flag like its neighbours, since it has to accept a click while the
    // search runs.
    QPushButton* cancel = button(pick(en, "Cancelar búsqueda", "Cancel search"), "cancelSearch");
    connect(cancel, &QPushButton::clicked, controller,
            &CodexProjectCleanupController::cancelSearch);
    row->addWidget(cancel);
  }
  row->addStretch(1);
  lines->addLayout(row);
  if (root) lines->addWidget(selectionBanner(*root));
}

QWidget* CodexProjectHeader::selectionBanner(const std::string& folder) {
  const bool en = page_.english();
  auto* banner = new TintedBox(blue, 0.09, 0.55, 1.5);
  banner->setObjectName("selectionBanner");
  auto* lines = new QVBoxLayout(banner);
  lines->setContentsMargins(10, 10, 10, 10);
  lines->setSpacing(4);
  QLabel* name =
      headline(pick(en, "Proyecto seleccionado: ", "Selected project: ") + lastComponent(folder),
               "selectedName");
  lines->addWidget(symbolLabel("checkmark.circle.fill", name));
  // Screen readers get the banner as one phrase. In module mode the full path is appended, so a
  // name line ending in "app" with the folder "/src/app" ends in "app, /src/app". Category mode
  // leaves the path out of both the banner and the phrase.
  QString accessible = name->text();
  if (!page_.controller.categoryMode()) {
    lines->addWidget(selectable(caption(qt(folder), "selectedPath")));
    accessible += ", " + qt(folder);
  }
  banner->setAccessibleName(accessible);
  return banner;
}

}  // namespace quarvel
