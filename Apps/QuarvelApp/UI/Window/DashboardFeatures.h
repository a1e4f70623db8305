#pragma once

#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

#include "UI/Applications/ApplicationsInventoryModel.h"
#include "UI/Backup/BackupSheetServices.h"
#include "UI/Backup/BackupView.h"
#include "UI/Backup/PermanentRemovalView.h"
#include "UI/DeveloperTools/DeveloperToolReaders.h"
#include "UI/Shell/CleaningCategory.h"
#include "UI/StorageAreas/StorageAreaModel.h"
#include "UI/TrashReview/InterruptedMovesModel.h"

class QDialog;
class QWidget;

namespace quarvel {

class ApplicationRemovalState;
class AssistantPanelModel;
class BackupRetentionMonitor;
class CacheCleanupRun;
class CodexCleanupSession;
class DashboardPanel;
class DashboardView;
class DockerCategoryModel;
class HistoryModel;
class InterruptedMovesModel;
class JavaCategoryModel;
class Localizer;
class PythonCategoryModel;

// The main window's door to the features of the later subsystems: it owns
// their models for the window's whole life, builds their pages and sheets,
// and starts their readings. A page builder that answers nullptr leaves its
// slot showing the "in preparation" state, and a reading that does not exist
// yet starts nothing; nothing here may pretend that work was done.
//
// Each feature fills in its own members when it joins the app; tests
// subclass it to watch what the window asks for.
// The payload of a restore sheet opened for one backup folder (the Trash
// page's interrupted deletion names the backup that holds its item).
struct RestoreOfBackup {
  std::string folder;
};

class DashboardFeatures {
 public:
  DashboardFeatures();
  // The storage-area and applications models read through these services;
  // empty members take the production ones.
  explicit DashboardFeatures(StorageAreaModel::Services storageAreaServices,
                             ApplicationsInventoryModel::Services applicationServices = {});
  DashboardFeatures(const DashboardFeatures&) = delete;
  DashboardFeatures& operator=(const DashboardFeatures&) = delete;
  virtual ~DashboardFeatures();

  // Built once and kept alive while hidden. They read and write the
  // window's state (`DashboardView::state()`), use its models and
  // `moduleNavigation()`, and follow `DashboardView::languageChanged`.
  virtual QWidget* makeDiagnosticsPage(DashboardView& window, QWidget* parent);
  virtual QWidget* makeModulesHost(DashboardView& window, QWidget* parent);

  // Information page contents, built afresh each time their page is shown.
  virtual QWidget* makeApplicationsPage(bool english, QWidget* parent);
  // `temporary`, `browsers`, `python` and `java` each have their own
  // storage-area model (the last two their category model's clean-up model);
  // every other category is shown on the temporary one.
  virtual QWidget* makeStorageAreaPage(CleaningCategory category, bool english, QWidget* parent);
  // The Trash category's page: how to put items back, then the read-only
  // inventory of the user's Trash on the window's Trash model, then the
  // window's interrupted moves.
  virtual QWidget* makeTrashPage(bool english, QWidget* parent);
  // The own page of `docker`, `java`, `python` or `codex` (Codex in category
  // mode on the window's session).
  virtual QWidget* makeCategoryPage(CleaningCategory category, bool english, QWidget* parent);
  virtual QWidget* makeAssistantPage(bool english, AssistantPanelModel& model,
                                     std::function<void()> openSettings, QWidget* parent);
  // The page of the window's reading history.
  virtual QWidget* makeHistoryPage(HistoryModel& history, const Localizer& localizer,
                                   QWidget* parent);
  virtual QWidget* makeKeyboardGuide(const Localizer& localizer, QWidget* parent);
  virtual QWidget* makePrivacyPage(const Localizer& localizer, const QStringList& sections,
                                   QWidget* parent);
  // The two sections of the settings page.
  virtual QWidget* makeBackupPreferences(bool english, QWidget* parent);
  virtual QWidget* makeAssistantConnectionSettings(bool english, AssistantPanelModel& model,
                                                   QWidget* parent);

  // The sheet of a panel, not yet shown; `onAttempt` is for the Trash review
  // and the delete-with-backup sheet. nullptr: the panel is dropped.
  virtual QDialog* makeSheet(const DashboardPanel& panel, bool english,
                             std::function<void()> onAttempt, QWidget* parent);

  // Readings started when a category is opened from the home.
  virtual void scanApplications();
  // `temporary` or `browsers`, with that model's own last options and source;
  // nothing while a clean-up move of that model runs.
  virtual void rescanStorageArea(CleaningCategory category);
  virtual void scanDocker(bool demo);
  // The clean-up models of the Python and Java categories, with their own
  // last options and source; nothing while a clean-up move of that model
  // runs.
  virtual void rescanPythonCaches();
  virtual void rescanJavaCaches();

  // Asks the backup retention monitor for expired backups with the shared
  // backup settings; the monitor scans at most once an hour.
  virtual void checkBackupRetention(std::chrono::system_clock::time_point now);
  // The window's count of expired backups, made on first use.
  BackupRetentionMonitor& retentionMonitor();

  // What the backup panel, its sheets and the retention monitor use of the
  // outside world; empty members are the production ones. Set it before the
  // window asks for any of them.
  const BackupSheetServices& backupServices() const { return backupServices_; }
  void setBackupServices(BackupSheetServices services) { backupServices_ = std::move(services); }

  // The window's installed-applications model, shared by the applications
  // page and the category home. Made on first use, kept for the window's life.
  ApplicationsInventoryModel& applicationsInventory();
  // The removal flow of the applications page, owned by that model: a plan,
  // a running move and a recovery folder outlive the page.
  ApplicationRemovalState& applicationRemoval();
  // The window's Docker model, made on first use and kept for the window's
  // life, so a reading that ends while its page is closed is still shown.
  DockerCategoryModel& dockerModel();
  // The clean-up move of a storage category's model (the same model as
  // storageAreaModel()), made with it and kept for the window's life, so a
  // running move and its outcomes outlive the page.
  CacheCleanupRun& cleanupRun(CleaningCategory category);

  // The window's Python and Java category models, made on first use and
  // kept for the window's life. Their clean-up models are the window's
  // python and java storage-area models.
  PythonCategoryModel& pythonModel();
  JavaCategoryModel& javaModel();
  // What those two models read through, and where the Java model keeps its
  // source choice (null: the user's preferences file); empty members are
  // the production ones. Set them before the window asks for either model.
  void setDeveloperToolReaders(DeveloperToolReaders readers,
                               std::shared_ptr<PreferenceStore> javaDefaults = nullptr);

  // What the backup sheet is built with beyond those services; empty
  // members are the production ones, and the window's build switches stand
  // in for missing switches.
  BackupView::Services& backupViewServices() { return backupViewServices_; }
  // What the delete-with-backup sheet is built with beyond those services;
  // empty members are the production ones.
  PermanentRemovalView::Services& removalServices() { return removalServices_; }

  // The window's Codex project session, made on first use and kept for the
  // window's life, so the category page shows the same project on return.
  CodexCleanupSession& codexSession();

  // The window's model of the user's Trash, made on first use and kept for
  // the window's life, so the Trash page shows its last reading on return.
  StorageAreaModel& trashInventory();

  // The window's list of interrupted moves, shown on the Trash page and
  // counted on the category home. Made on first use, kept for the window's
  // life, reading through the services set before that use (empty members:
  // the user's own folders).
  InterruptedMovesModel& interruptedMoves();
  void setRecoveryServices(InterruptedMovesModel::Services services) {
    recoveryServices_ = std::move(services);
  }

 protected:
  // The window's model of a storage category: its own for `browsers`,
  // `python` and `java`, the temporary model for every other one. Made on first use
  // and kept for the window's life, so a page shows its last report.
  StorageAreaModel& storageAreaModel(CleaningCategory category);

 private:
  StorageAreaModel::Services storageAreaServices_;
  ApplicationsInventoryModel::Services applicationServices_;
  std::unique_ptr<ApplicationsInventoryModel> applicationsInventory_;
  ApplicationRemovalState* applicationRemoval_ = nullptr;
  std::unique_ptr<StorageAreaModel> temporaryInventory_;
  std::unique_ptr<StorageAreaModel> browserInventory_;
  std::unique_ptr<StorageAreaModel> trashInventory_;
  std::unique_ptr<CacheCleanupRun> temporaryCleanup_;
  std::unique_ptr<CacheCleanupRun> browserCleanup_;
  DeveloperToolReaders developerToolReaders_;
  std::shared_ptr<PreferenceStore> javaDefaults_;
  std::unique_ptr<PythonCategoryModel> pythonModel_;
  std::unique_ptr<JavaCategoryModel> javaModel_;
  std::unique_ptr<CacheCleanupRun> pythonCleanup_;
  std::unique_ptr<CacheCleanupRun> javaCleanup_;
  std::unique_ptr<DockerCategoryModel> dockerModel_;
  std::unique_ptr<CodexCleanupSession> codexSession_;
  std::unique_ptr<BackupRetentionMonitor> retentionMonitor_;
  InterruptedMovesModel::Services recoveryServices_;
  std::unique_ptr<InterruptedMovesModel> interruptedMoves_;
  BackupSheetServices backupServices_;
  BackupView::Services backupViewServices_;
  PermanentRemovalView::Services removalServices_;

  // After an interrupted move is dealt with on the Trash page, each area
  // whose last review named its staging folder reads again.
  void watchRecoveries();
  void readAgainAfterRecovery(const std::string& stagingPath);
  // Last, so that it goes first: no recovery reaches the models once they start going.
  std::unique_ptr<QObject> recoveryWatch_;
};

}  // namespace quarvel
