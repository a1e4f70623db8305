/*
 * Supplies the window with pages and sheets and keeps the models behind them. A model is made the
 * first time something asks for it and is then reused, so a page that is closed and opened again
 * meets the same state. Cleanup runs are built over the same model that their page shows, and
 * rescans go through that model too. Sheets are chosen by the panel's kind and its payload, and
 * null means that there is nothing to show. When a stranded move is resolved elsewhere, the
 * existing models that name its path are scanned again.
 */
#include "UI/Window/DashboardFeatures.h"

#include <algorithm>
#include <utility>

#include "Platform/UserLocations.h"
#include "QuarvelDiagnostics/DiagnosticExport.h"
#include "QuarvelSystem/PlatformLocations.h"
#include "UI/Applications/ApplicationsPage.h"
#include "UI/Assistant/AssistantConnectionSettingsView.h"
#include "UI/Assistant/AssistantOpenAIPilot.h"
#include "UI/Assistant/AssistantPanelModel.h"
#include "UI/Assistant/AssistantView.h"
#include "UI/Backup/BackupPreferencesView.h"
#include "UI/Backup/BackupRetentionMonitor.h"
#include "UI/Backup/BackupRetentionView.h"
#include "UI/Backup/BackupSettingsObject.h"
#include "UI/CacheCleanup/CacheCleanupRun.h"
#include "UI/CacheCleanup/StorageAreaView.h"
#include "UI/Codex/CodexCleanupSession.h"
#include "UI/Codex/CodexProjectCleanupPolicy.h"
#include "UI/Codex/CodexProjectCleanupView.h"
#include "UI/DeveloperTools/JavaCategoryModel.h"
#include "UI/DeveloperTools/JavaCategoryView.h"
#include "UI/DeveloperTools/PythonCategoryModel.h"
#include "UI/DeveloperTools/PythonCategoryView.h"
#include "UI/Diagnostics/DiagnosticExportPreview.h"
#include "UI/Diagnostics/DiagnosticsDashboardModel.h"
#include "UI/Diagnostics/DiagnosticsPage.h"
#include "UI/Docker/DockerCategoryModel.h"
#include "UI/Docker/DockerCategoryView.h"
#include "UI/History/HistoryView.h"
#include "UI/Modules/ModuleRegistry.h"
#include "UI/Modules/OptionalModulesView.h"
#include "UI/Shell/AppNotifications.h"
#include "UI/Shell/DashboardPanel.h"
#include "UI/TrashReview/InterruptedMovesTopLine.h"
#include "UI/TrashReview/InterruptedMovesView.h"
#include "UI/TrashReview/TrashRecoveryView.h"
#include "UI/TrashReview/TrashReviewView.h"
#include "UI/Window/DashboardView.h"

namespace quarvel {

DashboardFeatures::DashboardFeatures() {
  watchRecoveries();
}

DashboardFeatures::DashboardFeatures(StorageAreaModel::Services storageAreaServices,
                                     ApplicationsInventoryModel::Services applicationServices)
    : storageAreaServices_(std::move(storageAreaServices)),
      applicationServices_(std::move(applicationServices)) {
  watchRecoveries();
}

void DashboardFeatures::watchRecoveries() {
  // This object serves as the connection's context. Destroying or replacing it disconnects the
  // lambda, so a second call would not leave two watchers, and the captured `this` is not called
  // through a connection that outlives the watch.
  recoveryWatch_ = std::make_unique<QObject>();
  QObject::connect(&AppNotifications::shared(), &AppNotifications::moveResolved,
                   recoveryWatch_.get(),
                   [this](const QString& path) { readAgainAfterRecovery(path.toStdString()); });
}

// Looks at the members directly instead of through the getters, because a getter would create a
// model that nobody has opened. Each existing model is asked whether its leftovers name the path,
// and only those that match are scanned again.
void DashboardFeatures::readAgainAfterRecovery(const std::string& stagingPath) {
  // The Codex sessions (here and on the modules page) watch for themselves.
  const auto reviewNamed = [&](const StorageAreaModel& model) {
    // A model without a cleanup review has no leftovers to compare and counts as no match.
    return model.cleanupReview() && model.cleanupReview()->stranded.names(stagingPath);
  };
  for (const auto& [category, model] :
       {std::pair{CleaningCategory::temporary, temporaryInventory_.get()},
        std::pair{CleaningCategory::browsers, browserInventory_.get()}}) {
    // The rescan may still decline: it does nothing while that category's run is moving entries.
    if (model != nullptr && reviewNamed(*model)) rescanStorageArea(category);
  }
  if (pythonModel_ && reviewNamed(pythonModel_->cleanup())) rescanPythonCaches();
  if (javaModel_ && reviewNamed(javaModel_->cleanup())) rescanJavaCaches();
  if (applicationsInventory_ && applicationsInventory_->stranded().names(stagingPath)) {
    scanApplications();
  }
}

// Destroying a unique_ptr needs the complete type it points to, and this is where the model
// headers are included.
DashboardFeatures::~DashboardFeatures() = default;

QWidget* DashboardFeatures::makeDiagnosticsPage(DashboardView& window, QWidget* parent) {
  // The page works with this one model type only. With any other model the cast gives null and no
  // page is made.
  auto* model = qobject_cast<DiagnosticsDashboardModel*>(&window.model());
  if (model == nullptr) return nullptr;
  const UserLocations& user = UserLocations::current();
  LocationContext context{user.home.value_or(""), user.environment};
  return new DiagnosticsPage(window, *model, std::move(context), parent);
}

QWidget* DashboardFeatures::makeModulesHost(DashboardView& window, QWidget* parent) {
  const UserLocations& user = UserLocations::current();
  const Environment& environment = user.environment;
  const PlatformLocations& locations = user.locations;
  CodexPageSetup codex{environment, CodexProjectCleanupPolicy::enabled(window.appInfo()), {}, {}};
  auto* host = new OptionalModulesView(
      window.moduleNavigation(),
      ModuleRegistry::defaultRoot(locations.applicationSupport, window.appInfo().localValidation()),
      locations, window.languages().localizer(), parent, AssistedMetadataView::systemServices(),
      std::move(codex));
  // The host is the context object, so the connection ends with it. The localizer is fetched from
  // the window at each change, because the one passed at construction belongs to the language of
  // that moment.
  QObject::connect(&window, &DashboardView::languageChanged, host,
                   [host, &window] { host->setLocalizer(window.languages().localizer()); });
  return host;
}

QWidget* DashboardFeatures::makeApplicationsPage(bool english, QWidget* parent) {
  // The removal state is built over this same inventory, so the list and the removals on the page
  // refer to one set of applications.
  return makeApplicationsInventoryPage(english, applicationsInventory(), applicationRemoval(),
                                       parent);
}

QWidget* DashboardFeatures::makeStorageAreaPage(CleaningCategory category, bool english,
                                                QWidget* parent) {
  // Only these four categories have a cleanup run. Any other gets null, because `cleanupRun` would
  // otherwise answer with the run for temporary files.
  CacheCleanupRun* cleanup =
      category == CleaningCategory::temporary || category == CleaningCategory::browsers ||
              category == CleaningCategory::python || category == CleaningCategory::java
          ? &cleanupRun(category)
          : nullptr;
  return new StorageAreaView(english, category, storageAreaModel(category), cleanup,
                             StorageAreaFormats::system(), parent);
}

QWidget* DashboardFeatures::makeTrashPage(bool english, QWidget* parent) {
  auto* page = new StorageAreaView(english, CleaningCategory::trash, trashInventory(), nullptr,
                                   StorageAreaFormats::system(), parent);
  // The list and the line at the top share one model, so they describe the same moves. The list is
  // made first because the line needs a reference to it as its target.
  auto* moves = new InterruptedMovesView(english, interruptedMoves(), StorageAreaFormats::system());
  page->inventory()->setGuide(new TrashRecoveryView(english));
  page->inventory()->addBelow(moves);
  // Above the guide, while interrupted operations are listed, one line that
  // leads down to them.
  page->inventory()->addAtTop(new InterruptedMovesTopLine(english, interruptedMoves(), *moves));
  return page;
}

QWidget* DashboardFeatures::makeCategoryPage(CleaningCategory category, bool english,
                                             QWidget* parent) {
  if (category == CleaningCategory::docker) {
    return new DockerCategoryView(english, dockerModel(), parent);
  }
  // The page's model and the run belong together: `cleanupRun` wraps the storage model that
  // `pythonModel()` returns from `cleanup()`. The Java page is paired in the same way.
  if (category == CleaningCategory::python) {
    return new PythonCategoryView(english, pythonModel(), cleanupRun(category), parent);
  }
  if (category == CleaningCategory::java) {
    return new JavaCategoryView(english, javaModel(), cleanupRun(category), parent);
  }
  // The session is kept here and only lent to the page, so it remains when the page is closed and
  // the next page continues with it.
  if (category == CleaningCategory::codex) {
    return new CodexProjectCleanupView(english, std::nullopt, std::nullopt, {}, std::nullopt, false,
                                       &codexSession(), true, nullptr,
                                       CodexProjectCleanupView::systemServices(), parent);
  }
  // Temporary files, browsers and other categories not handled above get null, so the caller has
  // to check the result.
  return nullptr;
}

QWidget* DashboardFeatures::makeAssistantPage(bool english, AssistantPanelModel& model,
                                              std::function<void()> openSettings, QWidget* parent) {
  // The view needs the concrete pilot. A model that runs on another kind of pilot yields no page,
  // and the connection settings below follow the same rule.
  auto* pilot = dynamic_cast<AssistantOpenAIPilot*>(&model.pilot());
  if (pilot == nullptr) return nullptr;
  return new AssistantView(english, model, *pilot, std::move(openSettings), parent);
}

QWidget* DashboardFeatures::makeHistoryPage(HistoryModel& history, const Localizer& localizer,
                                            QWidget* parent) {
  return new HistoryView(history, localizer, parent);
}

QWidget* DashboardFeatures::makeKeyboardGuide(const Localizer&, QWidget*) {
  return nullptr;
}

QWidget* DashboardFeatures::makePrivacyPage(const Localizer&, const QStringList&, QWidget*) {
  return nullptr;
}

QWidget* DashboardFeatures::makeBackupPreferences(bool english, QWidget* parent) {
  // Settings supplied with the services win over the shared object. `checkBackupRetention` makes
  // the same choice, so what is edited here is also what the retention check reads.
  BackupSettingsObject& settings = backupServices_.sharedSettings != nullptr
                                       ? *backupServices_.sharedSettings
                                       : BackupSettingsObject::shared();
  return new BackupPreferencesView(english, settings, parent, backupServices_);
}

QWidget* DashboardFeatures::makeAssistantConnectionSettings(bool english,
                                                            AssistantPanelModel& model,
                                                            QWidget* parent) {
  auto* pilot = dynamic_cast<AssistantOpenAIPilot*>(&model.pilot());
  if (pilot == nullptr) return nullptr;
  return new AssistantConnectionSettingsView(english, *pilot, parent);
}

// Picks the sheet by kind and then checks that the payload has the type this kind needs. The
// pointer form of any_cast gives null on a mismatch instead of throwing, so a trash panel without
// a plan falls through to the null at the end. `onAttempt` is moved only in a branch that returns,
// so no later branch finds it emptied.
QDialog* DashboardFeatures::makeSheet(const DashboardPanel& panel, bool english,
                                      std::function<void()> onAttempt, QWidget* parent) {
  if (panel.kind() == DashboardPanel::Kind::trash) {
    if (const auto* plan = std::any_cast<TrashReviewPlan>(&panel.payload())) {
      // The plan is copied, because the payload stays with the panel.
      return new TrashReviewView(*plan, english, std::move(onAttempt), std::nullopt, parent);
    }
  }
  if (panel.kind() == DashboardPanel::Kind::retention) {
    return new BackupRetentionView(english, parent, backupServices_);
  }
  if (panel.kind() == DashboardPanel::Kind::permanent) {
    if (const auto* plan = std::any_cast<TrashReviewPlan>(&panel.payload())) {
      // Works on a copy and fills only the gaps: a probe set in `removalServices_` is kept, and
      // one from `backupServices_` is used when it is missing. The members themselves stay
      // unchanged.
      PermanentRemovalView::Services services = removalServices_;
      if (services.settings == nullptr) services.settings = backupServices_.sharedSettings;
      if (!services.probe) services.probe = backupServices_.probe;
      return new PermanentRemovalView(*plan, english, std::move(onAttempt), parent,
                                      std::move(services));
    }
  }
  if (panel.kind() == DashboardPanel::Kind::backup) {
    // A plan as payload means a backup of that selection. With neither a plan nor a payload ID the
    // sheet opens without a selection, which is also the way in for a restore: a `RestoreOfBackup`
    // payload gets past this point only if the panel has no payload ID.
    std::optional<TrashReviewPlan> plan;
    if (const auto* reviewed = std::any_cast<TrashReviewPlan>(&panel.payload())) {
      plan = *reviewed;
    } else if (panel.payloadID()) {
      return nullptr;  // a backup of a selection, without the selection
    }
    BackupView::Services services = backupViewServices_;
    if (services.settings == nullptr) services.settings = backupServices_.sharedSettings;
    if (!services.probe) services.probe = backupServices_.probe;
    if (!services.chooseFolder) services.chooseFolder = backupServices_.chooseFolder;
    if (!services.makePreferences) {
      // The lambda holds its own copy of the services instead of `this`, so the sheet can open the
      // preferences without reaching back into this object.
      services.makePreferences = [shared = backupServices_](bool isEnglish,
                                                            BackupSettingsObject& settings,
                                                            QWidget* owner) -> QWidget* {
        return new BackupPreferencesView(isEnglish, settings, owner, shared);
      };
    }
    if (!services.switches) {
      // The switches come from the window's app information, so they are filled in only when the
      // parent is the dashboard window. With another parent, or none, they stay as they were
      // given.
      if (auto* window = qobject_cast<DashboardView*>(parent)) {
        services.switches = window->appInfo().trashReviewSwitches();
      }
    }
    auto* sheet = new BackupView(std::move(plan), english, parent, std::move(services));
    // A restore opened for one backup reads that backup at once.
    if (const auto* restore = std::any_cast<RestoreOfBackup>(&panel.payload())) {
      sheet->chooseBackupFolder(restore->folder);
    }
    return sheet;
  }
  if (panel.kind() == DashboardPanel::Kind::report) {
    // The report keeps its own language, whatever the window's is now.
    if (const auto* report = std::any_cast<DiagnosticExport>(&panel.payload())) {
      return new DiagnosticExportPreview(*report, {}, parent);
    }
  }
  // Reached by a kind without a sheet here and by a payload of the wrong type.
  return nullptr;
}

void DashboardFeatures::scanApplications() {
  applicationsInventory().scan();
}
void DashboardFeatures::rescanStorageArea(CleaningCategory category) {
  // Without this check another category would scan the wrong place: `storageAreaModel` answers
  // docker, for example, with the temporary files model.
  if (category != CleaningCategory::temporary && category != CleaningCategory::browsers) return;
  // The run and the scan share one model, so no scan starts while the run is still moving entries.
  if (cleanupRun(category).moving()) return;
  StorageAreaModel& model = storageAreaModel(category);
  // Repeats the last scan with its own options, and a demo stays a demo.
  model.scan(model.lastOptions(), model.isDemo());
}
void DashboardFeatures::scanDocker(bool demo) {
  dockerModel().scan(demo);
}
void DashboardFeatures::rescanPythonCaches() {
  if (cleanupRun(CleaningCategory::python).moving()) return;
  // Goes through the Python model because it holds the storage model that the page and the run
  // use; there is no separate inventory for Python here.
  StorageAreaModel& model = pythonModel().cleanup();
  model.scan(model.lastOptions(), model.isDemo());
}
void DashboardFeatures::rescanJavaCaches() {
  if (cleanupRun(CleaningCategory::java).moving()) return;
  StorageAreaModel& model = javaModel().cleanup();
  model.scan(model.lastOptions(), model.isDemo());
}
// The caller passes the time, so the check does not read the clock here.
void DashboardFeatures::checkBackupRetention(std::chrono::system_clock::time_point now) {
  BackupSettingsObject& settings = backupServices_.sharedSettings != nullptr
                                       ? *backupServices_.sharedSettings
                                       : BackupSettingsObject::shared();
  retentionMonitor().check(settings.settings(), now);
}

BackupRetentionMonitor& DashboardFeatures::retentionMonitor() {
  if (!retentionMonitor_) {
    // The monitor gets the probe as it stands at the first check; later checks reuse the same
    // monitor.
    retentionMonitor_ = std::make_unique<BackupRetentionMonitor>(backupServices_.probe);
  }
  return *retentionMonitor_;
}

ApplicationsInventoryModel& DashboardFeatures::applicationsInventory() {
  if (!applicationsInventory_) {
    applicationsInventory_ = std::make_unique<ApplicationsInventoryModel>(applicationServices_);
  }
  return *applicationsInventory_;
}

ApplicationRemovalState& DashboardFeatures::applicationRemoval() {
  if (applicationRemoval_ == nullptr) {
    // Asking for the inventory here creates it if needed, so the removal state has a model to work
    // on whichever of the two is requested first.
    applicationRemoval_ = makeApplicationRemovalState(applicationsInventory());
  }
  return *applicationRemoval_;
}

CodexCleanupSession& DashboardFeatures::codexSession() {
  if (!codexSession_) codexSession_ = std::make_unique<CodexCleanupSession>();
  return *codexSession_;
}

StorageAreaModel& DashboardFeatures::trashInventory() {
  if (!trashInventory_) {
    // The Trash has a model of its own that `storageAreaModel` does not return, so the cleanup
    // rescans leave it alone.
    trashInventory_ = std::make_unique<StorageAreaModel>(
        StorageAreaKind::trash, StorageAreaModel::standardTimeout, nullptr, std::nullopt,
        std::nullopt, storageAreaServices_);
  }
  return *trashInventory_;
}

InterruptedMovesModel& DashboardFeatures::interruptedMoves() {
  if (!interruptedMoves_) {
    interruptedMoves_ = std::make_unique<InterruptedMovesModel>(recoveryServices_);
  }
  return *interruptedMoves_;
}

DockerCategoryModel& DashboardFeatures::dockerModel() {
  if (!dockerModel_) dockerModel_ = std::make_unique<DockerCategoryModel>();
  return *dockerModel_;
}

// Returns the one run of a category and makes it on first use. The model is fetched first, which
// creates it if needed, and the getters fill a slot only while it is empty, so the run and later
// callers meet the same model. A category other than browsers, Python or Java shares the temporary
// files run.
CacheCleanupRun& DashboardFeatures::cleanupRun(CleaningCategory category) {
  StorageAreaModel& model = storageAreaModel(category);
  // A reference to the member itself, so the assignment below fills the slot that the next call
  // will find.
  auto& run = category == CleaningCategory::browsers ? browserCleanup_
              : category == CleaningCategory::python ? pythonCleanup_
              : category == CleaningCategory::java   ? javaCleanup_
                                                     : temporaryCleanup_;
  if (!run) run = std::make_unique<CacheCleanupRun>(model);
  return *run;
}

PythonCategoryModel& DashboardFeatures::pythonModel() {
  if (!pythonModel_) {
    pythonModel_ = std::make_unique<PythonCategoryModel>(
        std::nullopt, std::nullopt, false,
        std::make_unique<StorageAreaModel>(StorageAreaKind::python,
                                           StorageAreaModel::standardTimeout, nullptr, std::nullopt,
                                           std::nullopt, storageAreaServices_),
        developerToolReaders_);
  }
  return *pythonModel_;
}

JavaCategoryModel& DashboardFeatures::javaModel() {
  if (!javaModel_) {
    javaModel_ = std::make_unique<JavaCategoryModel>(javaDefaults_, developerToolReaders_,
                                                     storageAreaServices_);
  }
  return *javaModel_;
}

// Has to be called before the Python or Java model is first requested. Both receive the readers
// when they are made, and a later call does not rebuild a model that exists.
void DashboardFeatures::setDeveloperToolReaders(DeveloperToolReaders readers,
                                                std::shared_ptr<PreferenceStore> javaDefaults) {
  developerToolReaders_ = std::move(readers);
  javaDefaults_ = std::move(javaDefaults);
}

// Maps a category to the model that scans it. Python and Java keep theirs inside their category
// models, browsers have their own, and whatever remains gets the temporary files model, so callers
// must filter out categories that have no storage scan.
StorageAreaModel& DashboardFeatures::storageAreaModel(CleaningCategory category) {
  if (category == CleaningCategory::python) return pythonModel().cleanup();
  if (category == CleaningCategory::java) return javaModel().cleanup();
  const bool browsers = category == CleaningCategory::browsers;
  // Bound by reference, so creating the model below stores it in the chosen member.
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
