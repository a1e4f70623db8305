/*
 * Builds the detail pane of one installed application in its constructor, from top to bottom:
 * title, last use, removal controls, then a collapsible group of facts with a second group of
 * evidence inside it. A removal plan for this application cuts the pane short after the controls.
 * Which groups are open is kept in the caller's Memory, so that a pane built anew for the same
 * application can look as the last one did. comparisonDetail() adds a block on other installations
 * when there is something to compare.
 */
#include "UI/Applications/ApplicationDetailPane.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "UI/Applications/ApplicationRemovalControls.h"
#include "UI/Applications/ApplicationsPageContext.h"
#include "UI/Applications/ApplicationsPageWidgets.h"
#include "UI/Pages/DisclosureGroup.h"
#include "UI/Shell/CategoryPageParts.h"
#include "UI/Shell/CategoryTheme.h"
#include "UI/Shell/SymbolIcons.h"
#include "UI/Shell/TextStyle.h"

namespace quarvel {

using namespace applications_page_widgets;
using application_texts::pick;
using category_page::paintText;
using category_page::secondaryLabel;

// Both click handlers keep a reference to `memory`, so the caller's object has to outlive the
// group headers made here.
ApplicationDetailPane::ApplicationDetailPane(const ApplicationsPageContext& page,
                                             const InstalledApplication& app, Memory& memory,
                                             QWidget* parent)
    : RoundedPanel(10, CategoryTheme::panel(), parent), page_(page) {
  const bool english = page_.english;
  // Only the last application's id is remembered. Rebuilding the pane for A keeps its groups open,
  // moving to B closes them, and going back to A starts closed again.
  if (memory.shown != app.id()) {
    memory.shown = app.id();
    memory.appDetailsOpen = false;
    memory.evidenceOpen = false;
  }
  setObjectName(QStringLiteral("detail"));
  auto* layout = column(this, 14, 17);
  QLabel* title = makeLabel(QString::fromStdString(app.name), TextStyle::title2, this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  // Marks the title as a heading for assistive technology; it isn't shown on screen.
  title->setAccessibleDescription(QStringLiteral("heading"));
  layout->addWidget(title);

  const auto& plan = page_.removal->removalPlan();
  // The plan may belong to another application, so the ids are compared: such a plan leaves this
  // pane complete.
  if (plan && plan->application.id() == app.id()) {
    layout->addWidget(new ApplicationRemovalControls(page_, app, this));
    // Takes the spare height, so the content stays at the top of the pane.
    layout->addStretch(1);
    return;
  }
  const QString unavailable = pick(english, "Unavailable", "No disponible");
  layout->addWidget(fact(
      pick(english, "Observed last use", "Último uso observado"),
      app.lastUsed ? page_.date(*app.lastUsed, true) : pick(english, "Unknown", "Sin dato"), this));
  layout->addWidget(new ApplicationRemovalControls(page_, app, this));

  // Filled first and handed to its DisclosureGroup at the end of the constructor, after the
  // evidence group has been placed in it.
  auto* details = new QWidget;
  auto* detailsColumn = column(details, 10);
  auto* reveal = new QPushButton(
      pick(english, "Show in file manager", "Mostrar en el gestor de archivos"), details);
  reveal->setObjectName(QStringLiteral("showInFileManager"));
  page_.showInFileManager(reveal, app.path());
  detailsColumn->addWidget(reveal, 0, Qt::AlignLeft);
  detailsColumn->addWidget(fact(pick(english, "Type", "Tipo"),
                                application_texts::kindLabel(app.kind, english), details));
  detailsColumn->addWidget(fact(pick(english, "Observed source", "Origen observado"),
                                application_texts::origin(app.origin, english), details));
  detailsColumn->addWidget(fact(pick(english, "Version", "Versión"),
                                app.version ? QString::fromStdString(*app.version) : unavailable,
                                details));
  // Null means there is nothing to compare, and then no row is added.
  if (QWidget* comparison = comparisonDetail(app, details)) detailsColumn->addWidget(comparison);
  // The same date as above the controls, but a missing one reads "Unavailable" here, like the
  // other facts of this group.
  detailsColumn->addWidget(fact(pick(english, "Observed last use", "Último uso observado"),
                                app.lastUsed ? page_.date(*app.lastUsed, true) : unavailable,
                                details));
  detailsColumn->addWidget(
      fact(pick(english, "Observed site", "Sitio observado"),
           app.downloadHost ? QString::fromStdString(*app.downloadHost) : unavailable, details));
  // No field of `app` stands behind this row: it reads "Unavailable" for every application.
  detailsColumn->addWidget(
      fact(pick(english, "Installed by", "Quién la instaló"), unavailable, details));
  // Three cases: no value leaves the row out, true gives "Yes", and false gives "No according to
  // receipt". An unknown state is thus not shown as a no.
  if (app.installedAsDependency) {
    detailsColumn->addWidget(fact(
        pick(english, "Installed as dependency", "Instalada como dependencia"),
        *app.installedAsDependency ? pick(english, "Yes", "Sí")
                                   : pick(english, "No according to receipt", "No según recibo"),
        details));
  }
  // Tests for a value, not for a number above zero: a known count of 0 still shows as "0".
  if (app.dependencyCount) {
    detailsColumn->addWidget(fact(pick(english, "Declared dependencies", "Dependencias declaradas"),
                                  QString::number(*app.dependencyCount), details));
  }
  if (!app.metadataReadable) {
    QLabel* unreadable = makeLabel(
        pick(english, "Metadata could not be read.", "No se pudo leer su ficha de metadatos."),
        TextStyle::callout, details);
    paintText(*unreadable, orange);
    detailsColumn->addWidget(unreadable);
  }
  auto* evidence = new QWidget;
  auto* evidenceColumn = column(evidence, 6);
  evidenceColumn->addWidget(
      selectable(makeLabel(QString::fromStdString(app.path()), TextStyle::caption, evidence)));
  // The path above is listed for every application; the identifier, the Homebrew token and the
  // creation date appear only when they have a value.
  if (app.bundleID) {
    evidenceColumn->addWidget(
        selectable(makeLabel(QString::fromStdString(*app.bundleID), TextStyle::caption, evidence)));
  }
  if (app.brewToken) {
    evidenceColumn->addWidget(
        makeLabel(QStringLiteral("Homebrew: ") + QString::fromStdString(*app.brewToken),
                  TextStyle::caption, evidence));
  }
  if (app.created) {
    evidenceColumn->addWidget(makeLabel(pick(english, "Bundle creation", "Creación del paquete") +
                                            QStringLiteral(": ") + page_.date(*app.created, true),
                                        TextStyle::caption, evidence));
  }
  evidenceColumn->addWidget(makeLabel(
      pick(english,
           "Signature not verified; removal is limited to compatible application files. Partial "
           "usage date from desktop entries, not a history of all actions.",
           "Firma no verificada; retirada limitada a archivos de aplicación compatibles. Fecha de "
           "uso "
           "parcial de las entradas de escritorio; no es historial de todas las acciones."),
      TextStyle::caption, evidence));
  auto* evidenceGroup = new DisclosureGroup(
      pick(english, "Location and evidence", "Ubicación y evidencia"), evidence, details);
  evidenceGroup->setObjectName(QStringLiteral("evidence"));
  // The handler below listens to clicks only, so opening the group from memory doesn't write back
  // to it.
  evidenceGroup->setOpen(memory.evidenceOpen);
  // Copies the group's own state instead of flipping the stored flag, so the two can't drift
  // apart. With the page as context, the connection also ends when the page is destroyed.
  connect(evidenceGroup->header(), &QToolButton::clicked, &page_.page,
          [&memory, evidenceGroup] { memory.evidenceOpen = evidenceGroup->isOpen(); });
  detailsColumn->addWidget(evidenceGroup);

  auto* group =
      new DisclosureGroup(pick(english, "App details", "Detalles de esta app"), details, this);
  group->setObjectName(QStringLiteral("appDetails"));
  group->setOpen(memory.appDetailsOpen);
  connect(group->header(), &QToolButton::clicked, &page_.page,
          [&memory, group] { memory.appDetailsOpen = group->isOpen(); });
  layout->addWidget(group);
  layout->addStretch(1);
}

// Stacks a small title over its value. Only the value goes through selectable(), and the block is
// returned outside any layout, so the caller has to add it to one.
QWidget* ApplicationDetailPane::fact(const QString& title, const QString& value, QWidget* parent) {
  auto* block = new QWidget(parent);
  block->setObjectName(QStringLiteral("fact"));
  auto* layout = column(block, 4);
  layout->addWidget(secondaryLabel(title, TextStyle::caption, block));
  layout->addWidget(selectable(makeLabel(value, TextStyle::callout, block)));
  return block;
}

// Builds the block on another installation, or returns null when this application has no
// comparison label. The heading appears for every kind. possibleOlder adds the Trash hint, the
// other path, the advice and the button; sameVersion adds the same without the hint;
// differentVariant adds only its caution.
QWidget* ApplicationDetailPane::comparisonDetail(const InstalledApplication& app, QWidget* parent) {
  const bool english = page_.english;
  const auto& comparisons = page_.model->comparisons();
  const auto label = application_texts::comparisonLabel(comparisons, app.id(), english);
  if (!label) return nullptr;
  // at() throws for an id that isn't in the map, so this relies on comparisonLabel() giving no
  // label for such an application.
  const ApplicationComparison& comparison = comparisons.at(app.id());
  auto* block = new QWidget(parent);
  block->setObjectName(QStringLiteral("comparison"));
  auto* layout = column(block, 6);
  QWidget* heading = makeSymbolLabel("square.stack", *label, TextStyle::callout, block);
  // Finds the text part of the symbol label by its object name, so that name has to stay in step
  // with makeSymbolLabel(): without a match there would be no label to paint.
  paintText(*heading->findChild<QLabel*>(QStringLiteral("text")),
            CategoryTheme::accent().resolve(page_.page));
  layout->addWidget(heading);
  using Case = ApplicationComparison::Case;
  if (comparison.kind == Case::possibleOlder) {
    layout->addWidget(makeLabel(pick(english,
                                     "If the other installation works and you no longer need this "
                                     "one, you can review moving it to Trash.",
                                     "Si la otra instalación funciona y ya no necesitas esta, "
                                     "puedes revisar su retirada a Papelera."),
                                TextStyle::caption, block));
  }
  // A separate test rather than an else: possibleOlder has had its hint above and goes through
  // this part as well.
  if (comparison.kind == Case::possibleOlder || comparison.kind == Case::sameVersion) {
    layout->addWidget(selectable(
        makeLabel(pick(english, "Another observed installation: ", "Otra instalación observada: ") +
                      QString::fromStdString(comparison.otherPath),
                  TextStyle::caption, block)));
    layout->addWidget(secondaryLabel(
        pick(english,
             "Compare both in the file manager and open the one you will keep before deciding. "
             "Signature, "
             "architecture and content have not been compared; the same version does not mean "
             "identical copies. Usage dates do not justify removal.",
             "Compara ambas en el gestor de archivos y abre la que conservarás antes de decidir. "
             "La firma, arquitectura y contenido no se han comparado; misma versión no significa "
             "copia idéntica. No se propone retirar por fecha de uso."),
        TextStyle::caption, block));
    auto* other = new QPushButton(
        pick(english, "Show other installation", "Mostrar otra instalación"), block);
    other->setObjectName(QStringLiteral("showOther"));
    page_.showInFileManager(other, comparison.otherPath);
    layout->addWidget(other, 0, Qt::AlignLeft);
  } else if (comparison.kind == Case::differentVariant) {
    layout->addWidget(secondaryLabel(
        pick(english,
             "These may be web apps with different profiles or products sharing a name. This "
             "grouping alone is not a removal recommendation.",
             "Pueden ser apps web con perfiles diferentes o productos con el mismo nombre. No se "
             "recomienda retirar ninguna solo por esta agrupación."),
        TextStyle::caption, block));
  }
  return block;
}

}  // namespace quarvel
