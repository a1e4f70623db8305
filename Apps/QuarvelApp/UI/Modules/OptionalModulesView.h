#pragma once

#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "QuarvelCacheCleanup/DockerCategoryReading.h"
#include "QuarvelLocalization/Localizer.h"
#include "QuarvelSystem/PlatformLocations.h"
#include "UI/Codex/CodexInventoryView.h"
#include "UI/Codex/CodexProjectCleanupView.h"
#include "UI/Modules/AssistedMetadataView.h"
#include "UI/Shell/ModulePage.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace quarvel {

class DockerCategoryModel;
class ModuleNavigation;

// What the modules host builds the Codex inventory page with.
struct CodexPageSetup {
  Environment environment;      // the process's, for CODEX_HOME
  bool projectCleanup = false;  // offer the way into project clean-up
  // Default: the system's, never accepting the host's home as a root.
  std::optional<CodexInventoryView::Services> services;
  // Of the project clean-up page. Default: the system's.
  std::optional<CodexProjectCleanupView::Services> projectServices;
};

// The modules page of the main window: a header with the back button, the
// breadcrumb of the current page and the busy notice, and below it the
// module pages. A page is built the first time it is mounted and then kept,
// hidden and disabled while another page is shown, so its state and work
// survive. Each page finds its ModulePresentation on the container the host
// puts around it.
class OptionalModulesView : public QWidget {
  Q_OBJECT

 public:
  // `moduleFolder` is the marker folder the app resolved
  // (ModuleRegistry::defaultRoot); `locations` give the assisted metadata
  // pages their folders and the Codex page its home; the English flag follows
  // `localizer`. The Docker page reads through `dockerReading`, by default
  // the system's.
  OptionalModulesView(
      ModuleNavigation& navigation, std::string moduleFolder, PlatformLocations locations,
      Localizer localizer, QWidget* parent = nullptr,
      AssistedMetadataView::Services services = AssistedMetadataView::systemServices(),
      CodexPageSetup codex = {}, std::optional<DockerCategoryReading> dockerReading = {});

  ~OptionalModulesView() override;

  void setLocalizer(const Localizer& localizer);

  // The page built for a mounted page, null before it is mounted.
  QWidget* page(ModulePage page) const;

 private:
  bool english() const;
  void mountPages();
  void showCurrent();
  // On a change of page or language: texts and a new breadcrumb.
  void rebuildHeader();
  // On a change of busy pages: only what is enabled and shown.
  void updateBusy();
  QWidget* build(ModulePage page);

  ModuleNavigation& navigation_;
  std::string moduleFolder_;
  PlatformLocations locations_;
  Localizer localizer_;
  AssistedMetadataView::Services services_;
  CodexPageSetup codex_;
  std::optional<DockerCategoryReading> dockerReading_;
  std::map<ModulePage, QWidget*> pages_;  // the containers, which hold the presentation
  // The Docker page's own model, apart from the window's.
  std::unique_ptr<DockerCategoryModel> docker_;

  QPushButton* back_;
  QHBoxLayout* breadcrumb_;
  std::vector<QPushButton*> crumbs_;  // the breadcrumb's buttons, owned by the host
  QLabel* heading_ = nullptr;
  QWidget* busyNotice_;
  QLabel* busyText_;
  QStackedWidget* stack_;
};

}  // namespace quarvel
