#include "UI/Applications/ApplicationRemovalControls.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "UI/Applications/ApplicationsPageContext.h"
#include "UI/Applications/ApplicationsPageWidgets.h"
#include "UI/Shell/CategoryPageParts.h"
#include "UI/Shell/SymbolIcons.h"
#include "UI/Shell/TextStyle.h"

namespace quarvel {

using namespace applications_page_widgets;
using application_texts::pick;
using category_page::secondaryLabel;

ApplicationRemovalControls::ApplicationRemovalControls(const ApplicationsPageContext& page,
                                                       const InstalledApplication& app,
                                                       QWidget* parent)
    : QWidget(parent) {
  const auto& plan = page.removal->removalPlan();
  if (plan && plan->application.id() == app.id()) {
    buildConfirmation(page);
  } else if (!page.policy.parent(app)) {
    buildRefusal(page, app);
  } else {
    buildOffer(page, app);
  }
}

void ApplicationRemovalControls::buildConfirmation(const ApplicationsPageContext& page) {
  const bool english = page.english;
  const bool removing = page.removal->removing();
  const ApplicationRemovalPlan& plan = *page.removal->removalPlan();
  auto* layout = column(this, 8);
  setObjectName(QStringLiteral("removalConfirmation"));
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);
  layout->addWidget(divider);
  layout->addWidget(makeLabel(
      pick(english, "Move this application to Trash?", "¿Mover esta aplicación a la Papelera?"),
      TextStyle::headline, this));
  layout->addWidget(selectable(
      makeLabel(QString::fromStdString(plan.application.path()), TextStyle::caption, this)));
  layout->addWidget(makeLabel(
      pick(english,
           "Only the application files will move. Documents, accounts, caches and preferences "
           "remain. "
           "No backup is created and Trash is not emptied. Helpers remain; some apps require "
           "their official uninstaller. Space is not freed yet.",
           "Solo se moverán los archivos de la aplicación. Se conservan sus documentos, cuentas, "
           "cachés y "
           "preferencias. No se crea respaldo ni se vacía la Papelera. No retira servicios "
           "auxiliares; algunas apps necesitan su desinstalador oficial. El espacio no se libera "
           "todavía."),
      TextStyle::callout, this));
  layout->addWidget(secondaryLabel(
      pick(english,
           "To restore it, drag it from Trash to the path above. Restore in the file "
           "manager, or trash-restore, puts it back at the original path shown. For web "
           "apps, this does not delete your account or browser data.",
           "Para recuperarla, arrástrala desde Papelera a la ruta indicada. «Restaurar» en "
           "el gestor de archivos, o trash-restore, la devuelve a la ruta original "
           "indicada. Si es una app web, esto no borra tu cuenta ni sus datos del "
           "navegador."),
      TextStyle::caption, this));
  auto* confirm = new QPushButton(pick(english, "Move to Trash", "Mover a la Papelera"), this);
  confirm->setObjectName(QStringLiteral("confirmMove"));
  confirm->setProperty("destructive", true);
  confirm->setEnabled(!removing);
  connect(confirm, &QPushButton::clicked, &page.page, [removal = page.removal, english] {
    if (removal && removal->removalPlan()) removal->move(*removal->removalPlan(), english);
  });
  auto* cancel = new QPushButton(pick(english, "Cancel", "Cancelar"), this);
  cancel->setObjectName(QStringLiteral("cancelMove"));
  cancel->setEnabled(!removing);
  connect(cancel, &QPushButton::clicked, &page.page, [removal = page.removal] {
    if (removal) removal->clearPlan();
  });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(confirm);
  buttons->addWidget(cancel);
  buttons->addStretch(1);
  layout->addLayout(buttons);
}

void ApplicationRemovalControls::buildRefusal(const ApplicationsPageContext& page,
                                              const InstalledApplication& app) {
  const bool english = page.english;
  auto* layout = column(this, 8);
  setObjectName(QStringLiteral("removalRefusal"));
  layout->addWidget(makeSymbolLabel("lock.shield",
                                    pick(english, "Removal protected", "Retirada protegida"),
                                    TextStyle::callout, this));
  const bool homebrew =
      app.brewToken || app.kind == ApplicationKind::formula || app.kind == ApplicationKind::cask;
  layout->addWidget(secondaryLabel(
      homebrew ? pick(english,
                      "Managed by Homebrew. Requires its uninstall and dependency review flow; it "
                      "will not be deleted manually.",
                      "Gestionada por Homebrew. Necesita su flujo de desinstalación y revisión de "
                      "dependencias; no se borrará manualmente.")
               : pick(english,
                      "This app is protected or outside the allowed scope. Permissions will not "
                      "be changed.",
                      "Esta app está fuera del alcance permitido o está protegida. No se "
                      "cambiarán sus permisos."),
      TextStyle::caption, this));
}

void ApplicationRemovalControls::buildOffer(const ApplicationsPageContext& page,
                                            const InstalledApplication& app) {
  const bool english = page.english;
  auto* layout = column(this, 8);
  setObjectName(QStringLiteral("removalOffer"));
  auto* offer = new QPushButton(pick(english, "Move to Trash…", "Enviar a Papelera…"), this);
  offer->setObjectName(QStringLiteral("prepareMove"));
  offer->setProperty("destructive", true);
  offer->setEnabled(!page.removal->removing() && !page.model->busy());
  connect(offer, &QPushButton::clicked, &page.page,
          [removal = page.removal, policy = &page.policy, english, app] {
            if (removal) removal->prepare(app, *policy, english);
          });
  layout->addWidget(offer, 0, Qt::AlignLeft);
  layout->addWidget(secondaryLabel(
      pick(english,
           "It will be checked again before confirmation. Trash only; no permanent deletion.",
           "Se comprobará de nuevo antes de pedir confirmación. Solo Papelera; sin eliminación "
           "definitiva."),
      TextStyle::caption, this));
}

}  // namespace quarvel
