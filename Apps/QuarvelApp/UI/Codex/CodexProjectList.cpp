/*
 * Turns the last discovery report and the user's decisions into freshly built widgets, with no
 * state kept between calls. The results function writes the search state and counts, then calls
 * the row function for each project the controller lets through its filters. A row reads its
 * protection from the report and from the decisions, and sends the user's choice back to the
 * controller. The notes depend on the page's language alone and can be built without a report.
 */
#include "UI/Codex/CodexProjectList.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "Platform/CodexProjectDecisionsObject.h"
#include "QuarvelCodex/CodexDiscoveryReport.h"
#include "UI/Codex/CodexDecisionEditors.h"
#include "UI/Codex/CodexDisclosures.h"
#include "UI/Codex/CodexPageContext.h"
#include "UI/Codex/CodexPageWidgets.h"
#include "UI/Codex/CodexProjectCleanupTexts.h"
#include "UI/Codex/TintedBox.h"

namespace quarvel::codex_project_list {

using namespace codex_page_widgets;
namespace texts = codex_project_texts;
using codex_decision_editors::decisionControls;
using codex_decision_editors::reminderField;
using texts::pick;

// Gives back an empty box, not null, when there has been no discovery, so the caller can add the
// result to a layout in either case.
QWidget* discoveryResults(const CodexPageContext& page) {
  const bool en = page.english();
  const CodexProjectCleanupController& controller = page.controller;
  QWidget* box = column(12);
  box->setObjectName("discoveryResults");
  const auto& report = controller.discovery();
  if (!report) return box;
  // The unchecked cast relies on column() using a QVBoxLayout. It comes after the early return
  // because an empty box needs no lines.
  auto* lines = static_cast<QVBoxLayout*>(box->layout());
  const auto state = texts::discoveryState(*report, en);
  lines->addWidget(status(state.text, state.symbol, state.warning ? orange : blue, "searchState"));
  lines->addWidget(caption(texts::discoveryCounts(*report, en), "counts"));
  // Concerns the search itself: nothing was found at all. The two messages after it concern the
  // query and filter applied to what was found.
  if (report->projects.empty()) {
    lines->addWidget(wrapped(pick(en,
                                  "No encontramos proyectos aquí. Activa Elegir carpeta "
                                  "manualmente para otra ubicación.",
                                  "No projects found here. Enable Choose folder manually for "
                                  "another location."),
                             "noProjects"));
  }
  if (controller.queryMatchesNoPath()) {
    lines->addWidget(wrapped(
        pick(en, "Ningún proyecto coincide con este filtro.", "No projects match this filter."),
        "noPathMatch"));
  }
  // Held in a local so that the empty test and the loop below work on the same list.
  const auto visible = controller.visibleProjects();
  // The first condition keeps this message away when the report has no projects, where blaming the
  // filter would mislead. With five projects found and none visible, it appears.
  if (!report->projects.empty() && visible.empty()) {
    lines->addWidget(
        wrapped(pick(en, "No hay proyectos con este filtro.", "No projects match this filter."),
                "noneVisible"));
  }
  for (const CodexDiscoveredProject& project : visible) {
    lines->addWidget(projectRow(page, project));
  }

  QWidget* limits = column(6);
  limits->layout()->addWidget(
      caption(pick(en,
                   "Orden por modificación observada, no por frecuencia de uso. Las fechas no "
                   "prueban abandono. Conservar bloquea la limpieza; tus marcas y notas quedan "
                   "solo en este equipo.",
                   "Sorted by observed modification, not usage frequency. Dates do not prove "
                   "abandonment. Keep blocks cleanup; your notes and decisions stay on this "
                   "computer.")));
  // The places searched come from the report, so this list follows what the discovery recorded and
  // may be empty.
  for (const std::string& location : report->locations) {
    limits->layout()->addWidget(selectable(caption(qt(location), "location")));
  }
  // These figures are plain text, not values read from the report. If the limits of the search
  // change, both languages have to be edited here.
  limits->layout()->addWidget(caption(
      pick(en,
           "Hasta 20,000 entradas, 5 niveles, 200 proyectos y 8 segundos. Sin enlaces, red, "
           "dependencias o contenidos. Rutas personalizadas necesitan selección manual. El "
           "acceso de carpeta es orientativo; puede cambiar por herramientas o esta búsqueda.",
           "Up to 20,000 entries, 5 levels, 200 projects and 8 seconds. No links, network, "
           "dependencies or contents. Custom locations need manual selection. Folder access is "
           "indicative; tools or this search may update it.")));
  lines->addWidget(page.disclosures.group(
      "limits", pick(en, "Dónde buscamos y límites", "Search locations and limits"), limits));
  return box;
}

// Builds one row in either of two shapes. Category mode puts the decision first and folds the path
// and most dates into a details group; module mode lists them openly. The generated folders, the
// protection notice and the buttons are shared, with wording that depends on the mode.
QWidget* projectRow(const CodexPageContext& page, const CodexDiscoveredProject& project) {
  const bool en = page.english();
  CodexProjectCleanupController* controller = &page.controller;
  const bool category = controller->categoryMode();
  const bool working = controller->working();
  // A second source of protection, separate from project.isProtected: this one comes from the
  // user's decisions, the other from the discovery. Either one is enough to disable the main
  // button.
  const bool keptOrUnknown = controller->protectedByDecisions(project.root);
  auto* row = new TintedBox(secondary(page.page), 0.04, 0.22);
  row->setObjectName("projectRow");
  // Rows share one object name, so the root stored here is what tells one from another.
  row->setProperty("root", qt(project.root));
  auto* lines = new QVBoxLayout(row);
  lines->setContentsMargins(12, 12, 12, 12);
  lines->setSpacing(5);
  // The lock follows the discovery's verdict alone. A block that comes from decisions has its own
  // line in category mode, so the two reasons stay distinguishable.
  lines->addWidget(symbolLabel(project.isProtected ? "lock.shield" : "folder",
                               headline(lastComponent(project.root), "projectName")));
  if (category) {
    lines->addWidget(decisionControls(page, project.root));
    if (keptOrUnknown) {
      lines->addWidget(
          symbolLabel("lock.shield", painted(caption(pick(en, "Limpieza bloqueada por tus marcas",
                                                          "Cleanup blocked by your decisions"),
                                                     "blockedByDecisions"),
                                             blue)));
    }
    // The saved note is repeated outside the details group, so it can be read while that group is
    // closed. An empty note adds no line.
    const std::string note = page.decisions.decision(project.root).note;
    if (!note.empty()) lines->addWidget(wrapped(qt(note), "note"));
    lines->addWidget(caption(pick(en, "Modificación observada: ", "Observed modification: ") +
                             texts::dateLabel(project.latestObservedModification, en)));
    QWidget* details = column(4);
    details->layout()->addWidget(selectable(caption(qt(project.root), "path")));
    details->layout()->addWidget(
        caption(project.gitDetected ? pick(en, "Git detectado · revisión de seguridad pendiente",
                                           "Git detected · safety review pending")
                                    : pick(en, "Git no verificado", "Git not verified")));
    details->layout()->addWidget(caption(
        pick(en,
             "El tamaño de los generados se comprueba al revisar. Las fechas no prueban desuso. "
             "Conservar también protege proyectos anidados relacionados.",
             "Generated folder sizes are checked on review. Dates do not prove disuse. Keep also "
             "protects related nested projects.")));
    QWidget* note_field = reminderField(page, project.root,
                                        pick(en, "Recordatorio: ¿para qué sirve este proyecto?",
                                             "Reminder: what is this project for?"));
    // Locked during work, like the row's main button, while the rest of the details stay readable.
    note_field->setEnabled(!working);
    details->layout()->addWidget(note_field);
    details->layout()->addWidget(caption(pick(en, "Carpeta creada: ", "Folder created: ") +
                                         texts::dateLabel(project.created, en)));
    details->layout()->addWidget(
        caption(pick(en, "Acceso de carpeta (sistema): ", "Folder access (system): ") +
                texts::dateLabel(project.accessed, en)));
    // The root is part of the key, so rows don't share one. A project at "/src/app" gets
    // "details:/src/app", while the limits group uses a fixed key because it occurs once per page.
    lines->addWidget(page.disclosures.group("details:" + qt(project.root),
                                            pick(en, "Detalles", "Details"), details));
  } else {
    lines->addWidget(selectable(caption(qt(project.root), "path")));
    lines->addWidget(caption(pick(en, "Carpeta creada: ", "Folder created: ") +
                             texts::dateLabel(project.created, en)));
    lines->addWidget(caption(pick(en, "Modificación observada: ", "Observed modification: ") +
                             texts::dateLabel(project.latestObservedModification, en)));
    lines->addWidget(caption(pick(en, "Acceso de carpeta (sistema): ", "Folder access (system): ") +
                             texts::dateLabel(project.accessed, en)));
  }
  // Three cases, with the empty one tested first so that it reads the same in both modes. For
  // .build and node_modules, category mode gives the general phrase and module mode gives ".build,
  // node_modules".
  QString generated;
  if (project.generatedFolders.empty()) {
    generated =
        pick(en, "Sin generados compatibles detectados", "No supported generated folders found");
  } else if (category) {
    generated = pick(en, "Archivos generados detectados", "Generated files found");
  } else {
    QStringList names;
    for (const std::string& name : project.generatedFolders) names << qt(name);
    generated = names.join(QStringLiteral(", "));
  }
  lines->addWidget(symbolLabel("shippingbox", caption(generated, "generated")));
  if (project.isProtected) {
    lines->addWidget(caption(pick(en,
                                  "Protegido · interno, worktree o contexto no verificable. "
                                  "Limpieza deshabilitada.",
                                  "Protected · internal, worktree or unverifiable context. "
                                  "Cleanup disabled."),
                             "protected"));
  }
  auto* buttons = new QHBoxLayout;
  QPushButton* first =
      category ? button(pick(en, "Analizar", "Analyze"), "analyze")
               : button(pick(en, "Seleccionar proyecto", "Select project"), "selectProject");
  // All three conditions must hold. A project the discovery left unprotected still can't be chosen
  // if the decisions block it, even when the controller is idle, and this applies in both modes.
  first->setEnabled(!project.isProtected && !keptOrUnknown && !working);
  // The row outlives the project reference, which in discoveryResults points into a local list, so
  // the handler takes its own copy of the root. Using the page as context ends the connection when
  // the page is destroyed.
  QObject::connect(first, &QPushButton::clicked, &page.page,
                   [controller, root = project.root] { controller->chooseProject(root); });
  buttons->addWidget(first);
  // Category mode has no such button; there the path can be selected and copied from the details
  // group.
  if (!category) {
    QPushButton* reveal =
        button(pick(en, "Mostrar en el gestor de archivos", "Show in file manager"), "reveal");
    page.showInFileManager(reveal, project.root);
    buttons->addWidget(reveal);
  }
  buttons->addStretch(1);
  lines->addLayout(buttons);
  return row;
}

// Returns three captions in a fixed order: what a review covers, what moving to Trash means, and
// how to recover a folder. They read no state from the controller, so the same language gives the
// same text.
QWidget* notes(const CodexPageContext& page) {
  const bool en = page.english();
  QWidget* box = column(8);
  box->setObjectName("notes");
  box->layout()->setContentsMargins(0, 6, 0, 0);
  // As with the discovery limits, the figures are written into both translations and have to be
  // kept in step by hand with the review that applies them.
  box->layout()->addWidget(caption(pick(
      en,
      "Solo .build/node_modules inmediatos, con manifiesto y versiones registrados en Git. "
      "Revisión completa hasta 100,000 entradas, 40 niveles y 10 segundos. Enlaces internos se "
      "mueven como enlaces, sin leer sus destinos.",
      "Immediate .build/node_modules only, with Git-tracked manifest and lockfile. Complete "
      "review up to 100,000 entries, 40 levels and 10 seconds. Internal links move as links "
      "without reading targets.")));
  box->layout()->addWidget(caption(pick(
      en,
      "Papelera es independiente del respaldo. No se vacía ni hay eliminación definitiva. Mover "
      "no libera espacio todavía. Reinstalar o recompilar puede necesitar red y tiempo.",
      "Trash is independent of backup. No emptying or permanent deletion. Moving does not free "
      "space yet. Reinstalling or rebuilding may require networking and time.")));
  box->layout()->addWidget(caption(pick(
      en,
      "Para recuperar, arrastra la carpeta desde Papelera a su proyecto sin sobrescribir otra. No "
      "borres rutas de recuperación Quarvel. Las verificaciones observan el uso en ese momento, no "
      "garantizan que no aparezcan escritores después.",
      "To recover, drag the folder from Trash to its project without overwriting another. Do not "
      "delete Quarvel recovery paths. Checks observe current use, not future writers.")));
  return box;
}

}  // namespace quarvel::codex_project_list
