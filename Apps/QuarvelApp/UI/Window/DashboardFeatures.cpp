#include "UI/Window/DashboardFeatures.h"

#include <QDir>

#include <unistd.h>

#include "QuarvelSystem/PlatformLocations.h"
#include "UI/Modules/ModuleRegistry.h"
#include "UI/Modules/OptionalModulesView.h"
#include "UI/StorageAreas/StorageAreaView.h"
#include "UI/Window/DashboardView.h"

namespace quarvel {

DashboardFeatures::DashboardFeatures(StorageAreaModel::Services storageAreaServices)
    : storageAreaServices_(std::move(storageAreaServices)) {}

DashboardFeatures::~DashboardFeatures() = default;

QWidget* DashboardFeatures::makeDiagnosticsPage(DashboardView&, QWidget*) {
  return nullptr;
}

QWidget* DashboardFeatures::makeModulesHost(DashboardView& window, QWidget* parent) {
  const Environment environment = processEnvironment();
  const std::string home = processHomeFolder(environment).value_or(QDir::homePath().toStdString());
  const PlatformLocations locations = PlatformLocations::current(home, environment, getuid());
  auto* host = new OptionalModulesView(
      window.moduleNavigation(),
      ModuleRegistry::defaultRoot(locations.applicationSupport, window.appInfo().localValidation()),
      locations, window.languages().localizer(), parent);
  QObject::connect(&window, &DashboardView::languageChanged, host,
                   [host, &window] { host->setLocalizer(window.languages().localizer()); });
  return host;
}

QWidget* DashboardFeatures::makeApplicationsPage(bool, QWidget*) {
  return nullptr;
}

QWidget* DashboardFeatures::makeStorageAreaPage(CleaningCategory category, bool english,
                                                QWidget* parent) {
  return new StorageAreaView(english, category, storageAreaModel(category), parent);
}

QWidget* DashboardFeatures::makeTrashRecoveryPage(bool, QWidget*) {
  return nullptr;
}

QWidget* DashboardFeatures::makeCategoryPage(CleaningCategory, bool, QWidget*) {
  return nullptr;
}

QWidget* DashboardFeatures::makeAssistantPage(bool, AssistantPanelModel&, std::function<void()>,
                                              QWidget*) {
  return nullptr;
}

QWidget* DashboardFeatures::makeHistoryPage(const Localizer&, QWidget*) {
  return nullptr;
}

QWidget* DashboardFeatures::makeKeyboardGuide(const Localizer&, QWidget*) {
  return nullptr;
}

QWidget* DashboardFeatures::makePrivacyPage(const Localizer&, const QStringList&, QWidget*) {
  return nullptr;
}

QWidget* DashboardFeatures::makeBackupPreferences(bool, QWidget*) {
  return nullptr;
}

QWidget* DashboardFeatures::makeAssistantConnectionSettings(bool, AssistantPanelModel&, QWidget*) {
  return nullptr;
}

QDialog* DashboardFeatures::makeSheet(const DashboardPanel&, bool, std::function<void()>,
                                      QWidget*) {
  return nullptr;
}

void DashboardFeatures::scanApplications() {}
void DashboardFeatures::rescanStorageArea(CleaningCategory category) {
  if (category != CleaningCategory::temporary && category != CleaningCategory::browsers) return;
  StorageAreaModel& model = storageAreaModel(category);
  model.scan(model.lastOptions(), model.isDemo());
}
void DashboardFeatures::scanDocker(bool) {}
void DashboardFeatures::rescanPythonCaches() {}
void DashboardFeatures::rescanJavaCaches() {}
void DashboardFeatures::checkBackupRetention(std::chrono::system_clock::time_point) {}

StorageAreaModel& DashboardFeatures::storageAreaModel(CleaningCategory category) {
  const bool browsers = category == CleaningCategory::browsers;
  auto& model = browsers ? browserInventory_ : temporaryInventory_;
  if (!model) {
    model = std::make_unique<StorageAreaModel>(
        browsers ? StorageAreaKind::browsers : StorageAreaKind::temporary,
        StorageAreaModel::standardTimeout, nullptr, std::nullopt, std::nullopt,
        storageAreaServices_);
  }
  return *model;
}

}  // namespace quarvel
