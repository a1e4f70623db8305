/*
 * Attaches a pair of callbacks to a host widget as a hidden child object and lets pages below
 * fetch it by walking up their parents. A host installs a presentation built by one of the two
 * factories, and a page later finds it from any depth. The callbacks hold the navigation through a
 * QPointer, so copies that outlive it simply do nothing.
 */
#include "UI/Shell/ModulePresentation.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "UI/Shell/ModuleNavigation.h"

namespace quarvel {
namespace {

// Carries a presentation as a child object of its host widget.
class PresentationHolder : public QObject {
 public:
  PresentationHolder(QWidget& host, ModulePresentation presentation)
      : QObject(&host), presentation(std::move(presentation)) {}
  ModulePresentation presentation;
};

PresentationHolder* holderOf(const QWidget& widget) {
  for (QObject* child : widget.children()) {
    // dynamic_cast is used because the holder has no Q_OBJECT, which qobject_cast would require.
    if (auto* holder = dynamic_cast<PresentationHolder*>(child)) return holder;
  }
  return nullptr;
}

}  // namespace

ModulePresentation ModulePresentation::moduleHost(ModuleNavigation& navigation, ModulePage page) {
  QPointer<ModuleNavigation> model(&navigation);
  return {[model](ModulePage target) {
            if (model) model->go(target);
          },
          [model, page](bool busy) {
            if (model) model->setBusy(page, busy);
          }};
}

ModulePresentation ModulePresentation::informationPage(ModuleNavigation& navigation) {
  QPointer<ModuleNavigation> model(&navigation);
  return {[](ModulePage) {},
          [model](bool busy) {
            if (model) model->setBusy(ModulePage::catalog, busy);
          }};
}

void ModulePresentation::install(QWidget& host, ModulePresentation presentation) {
  // The old holder goes first: children are kept in creation order, so holderOf would otherwise
  // keep returning the outdated one.
  delete holderOf(host);
  new PresentationHolder(host, std::move(presentation));
}

std::optional<ModulePresentation> ModulePresentation::find(const QWidget& widget) {
  for (const QWidget* step = &widget; step != nullptr; step = step->parentWidget()) {
    // Returns a copy, so the page's callbacks stay valid even if the host later installs another
    // presentation.
    if (PresentationHolder* holder = holderOf(*step)) return holder->presentation;
  }
  return std::nullopt;
}

}  // namespace quarvel
