#pragma once

#include <functional>
#include <optional>

#include "UI/Shell/ModulePage.h"

class QWidget;

namespace quarvel {

class ModuleNavigation;

// What a host hands to the pages it shows: `navigate` asks for another page,
// `busy` reports that the page works (true) or has finished (false). A page
// calls busy(true) when its work starts, busy(false) when it ends and again
// when it disappears. A page that finds no presentation runs standalone.
struct ModulePresentation {
  std::function<void(ModulePage)> navigate;
  std::function<void(bool)> busy;

  // For a page of the modules host: navigates within the host and reports
  // the page itself as busy.
  static ModulePresentation moduleHost(ModuleNavigation& navigation, ModulePage page);
  // For the main window's information pages: navigation does nothing, busy
  // locks navigation through the catalog page.
  static ModulePresentation informationPage(ModuleNavigation& navigation);

  // Hands the presentation to a host widget and everything below it.
  static void install(QWidget& host, ModulePresentation presentation);
  // The presentation of the nearest host above or at the widget, if any.
  static std::optional<ModulePresentation> find(const QWidget& widget);
};

}  // namespace quarvel
