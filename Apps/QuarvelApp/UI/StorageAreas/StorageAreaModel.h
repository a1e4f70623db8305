#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "QuarvelCacheCleanup/CacheCleanupBatchPlan.h"
#include "QuarvelCacheCleanup/CleanupRefreshSummary.h"
#include "QuarvelCacheCleanup/MavenMarkerInventory.h"
#include "QuarvelCacheCleanup/MavenMarkerPlan.h"
#include "QuarvelCacheCleanup/ReviewedCacheSelection.h"
#include "QuarvelCore/DiagnosticCancellation.h"
#include "QuarvelCore/PreferenceStore.h"
#include "QuarvelStorageAreas/StorageAreaKind.h"
#include "QuarvelStorageAreas/StorageAreaOptions.h"
#include "QuarvelStorageAreas/StorageAreaReport.h"
#include "QuarvelSystem/PlatformLocations.h"
#include "QuarvelSystem/ProcessHolder.h"

namespace quarvel {

class AppInfo;

// The state behind one storage or cache category. It runs one read of its
// kind at a time on a worker thread, bounds how long the screen waits for it
// with a watchdog, lets the user cancel it, and remembers whether the user's
// computer or the storage test sandbox is read. Main thread only.
//
//   Idle      (not busy, not waiting): scan() starts a read
//   Reading   (busy): publication, or cancel() / the watchdog to Stopping
//   Stopping  (waitingForSystem): the stopped read's worker has not returned;
//             its publication brings the model back to Idle
//
// scan() and selectSource() act only when Idle, cancel() only while Reading,
// so at most one read per model is in flight. Every change of the readable
// state is announced with changed().
class StorageAreaModel : public QObject {
  Q_OBJECT

 public:
  // Why the last read stopped early: the user, or the watchdog.
  enum class ScanInterruption { cancelled, systemWait };

  // Performs one read; must poll the token. Runs on a worker thread.
  using Scanner = std::function<StorageAreaReport(StorageAreaKind, const StorageAreaOptions&,
                                                  const DiagnosticCancellation&)>;

  // What the model calls out to; an empty member takes the production one.
  struct Services {
    Scanner scanner;  // the storage-area inventory
    // The options of a read of the user's computer: its home, its temporary
    // folder and the running applications (userOptions()).
    std::function<StorageAreaOptions()> userOptions;
    // The sandbox's options when none were given at creation (demoOptions()).
    std::function<std::optional<StorageAreaOptions>()> sandboxOptions;

    // The clean-up policy in force for a source (true: the sandbox); none
    // when the sandbox fails its checks. Replaces the model's own choice.
    std::function<std::optional<CacheCleanupPolicy>(bool isDemo)> cleanupPolicy;
    // The in-use check of the preparations and of the moves; empty: the
    // default check.
    CacheActivityCheck activity;
    // Where a reviewed selection's items go; none: the user's home Trash.
    std::optional<ReviewedCacheSelection::Mover> trash;
    // The preparation steps after a read, on the worker; empty members take
    // CacheCleanupBatch::prepare and MavenCacheMarkers::scan / prepare.
    std::function<CacheCleanupBatchPlan(const std::vector<StorageAreaRow>&, StorageAreaKind,
                                        const CacheCleanupPolicy&)>
        prepareBatch;
    std::function<MavenMarkerInventory(const std::string& home, int markerLimit, int entryLimit,
                                       double seconds)>
        scanMaven;
    std::function<MavenMarkerPreparation(const std::vector<MavenCacheMarker>&,
                                         const CacheCleanupPolicy&)>
        prepareMaven;
  };

  // The Maven marker scan's limits after a java read.
  static constexpr int mavenMarkerLimit = 2'000;
  static constexpr int mavenEntryLimit = 100'000;
  static constexpr double mavenSeconds = 5.0;

  // Every caller's watchdog interval; above the read's own 10-second budget.
  static constexpr std::chrono::seconds standardTimeout{12};
  // Where the Java category remembers its source choice.
  static constexpr std::string_view javaSourceKey = "Quarvel.Java.lastScanDemo.v1";
  static constexpr std::string_view storageDemoRootKey = "QuarvelStorageDemoRoot";

  // Restores the remembered source choice when a key, a store and sandbox
  // options exist; never starts a read.
  StorageAreaModel(StorageAreaKind kind, std::chrono::nanoseconds timeout,
                   std::shared_ptr<PreferenceStore> sourceDefaults = nullptr,
                   std::optional<std::string> sourceKey = std::nullopt,
                   std::optional<StorageAreaOptions> demoOptions = std::nullopt,
                   Services services = {}, QObject* parent = nullptr);
  ~StorageAreaModel() override;

  // The storage test sandbox of a local test build: "Home" and "Temporary"
  // below the Info.plist's QuarvelStorageDemoRoot, when QuarvelLocalValidation
  // is on. The root is not checked here: the marker and token checks belong to
  // the clean-up's sandbox policy.
  static std::optional<StorageAreaOptions> demoOptions(const AppInfo& info);
  static std::optional<StorageAreaOptions> demoOptions();

  // The current user's home and temporary folder (none: an empty path, read
  // as unavailable) and the bundle identifiers of their running applications.
  static StorageAreaOptions userOptions(const Environment& environment,
                                        const std::string& procRoot = "/proc");

  StorageAreaKind kind() const { return kind_; }
  const std::optional<StorageAreaReport>& report() const { return report_; }
  // The reviewed clean-up batch prepared after the last read (never for the
  // Trash), and for java the verified Maven markers.
  const std::optional<CacheCleanupBatchPlan>& cleanupReview() const { return cleanupReview_; }
  const std::vector<MavenMarkerPlan>& preparedMaven() const { return preparedMaven_; }
  // The last read against the paths the last clean-up confirmed moved.
  const std::optional<CleanupRefreshSummary>& cleanupRefresh() const { return cleanupRefresh_; }
  int mavenUnverified() const { return mavenUnverified_; }
  // The processes the markers' in-use check found, when it refused them.
  const std::vector<ProcessHolder>& mavenHolders() const { return mavenHolders_; }
  bool mavenIncomplete() const { return mavenIncomplete_; }
  bool busy() const { return busy_; }
  bool isDemo() const { return isDemo_; }
  bool waitingForSystem() const { return waitingForSystem_; }
  std::optional<ScanInterruption> interruption() const { return interruption_; }
  const std::optional<std::string>& selectedID() const { return selectedID_; }
  // Options of the last read or source choice; none: the user's computer.
  const std::optional<StorageAreaOptions>& lastOptions() const { return lastOptions_; }

  // The row shown in detail: the first of the report with the selected id.
  std::optional<StorageAreaRow> selected() const;
  bool supportsDemo() const;
  // The clean-up policy in force: the sandbox's while the sandbox is read
  // (none when it fails its checks), else the user's home.
  std::optional<CacheCleanupPolicy> currentPolicy() const;
  // The policy the last read's worker resolved and prepared `cleanupReview`
  // and the Maven markers under; none while there is no finished read. A
  // move of what it prepared acts under it, so the window's thread never
  // resolves one.
  const std::optional<CacheCleanupPolicy>& reviewPolicy() const { return reviewPolicy_; }
  // The services the clean-up of this model acts through.
  const Services& services() const { return services_; }
  // The options of a read of the storage test sandbox, when there is one.
  std::optional<StorageAreaOptions> sandboxOptions() const;

  // Paths the last clean-up confirmed as moved to the Trash; the clean-up
  // screen writes them just before its follow-up read.
  std::set<std::string> lastConfirmedPaths;

  void setSelectedID(std::optional<std::string> id);
  // A move hands its results back: the paths it confirmed, and no refresh
  // comparison until the next read publishes one.
  void setConfirmedPaths(std::set<std::string> confirmed);

  // Switches between the sandbox (true) and the user's computer without
  // reading; asking for a sandbox that does not exist changes nothing.
  void selectSource(bool demo);
  // Starts one read and returns at once. No options: the user's computer
  // with the default budgets. Re-read with scan(lastOptions(), isDemo()).
  void scan(std::optional<StorageAreaOptions> options, bool isDemo);
  // Asks the read in progress to stop.
  void cancel();

 signals:
  void changed();

 private:
  // What the clean-up preparation after a read yields.
  struct CleanupPreparation {
    std::optional<CacheCleanupBatchPlan> review;
    std::vector<MavenMarkerPlan> maven;
    int mavenUnverified = 0;
    std::vector<ProcessHolder> mavenHolders;
    bool mavenIncomplete = false;
  };
  struct ReadResult {
    StorageAreaReport report;
    CleanupPreparation cleanup;
    std::optional<CacheCleanupPolicy> policy;
  };

  // Runs on the worker after the read: the reviewed batch of the rows that
  // may be cleaned (never for the Trash) and, for java, the Maven
  // failed-download markers. Each step is skipped once the token is
  // cancelled; without a policy the markers are scanned but not prepared.
  static CleanupPreparation prepareCleanup(StorageAreaKind kind, const StorageAreaOptions& options,
                                           const StorageAreaReport& report,
                                           const std::optional<CacheCleanupPolicy>& policy,
                                           const Services& services,
                                           const DiagnosticCancellation& token);

  void watchdogFired();
  void publish(const std::shared_ptr<DiagnosticCancellation>& runToken, ReadResult result);

  const StorageAreaKind kind_;
  const std::shared_ptr<PreferenceStore> sourceDefaults_;
  const std::optional<std::string> sourceKey_;
  const std::optional<StorageAreaOptions> demoOverride_;
  Services services_;

  std::optional<StorageAreaReport> report_;
  std::optional<CacheCleanupBatchPlan> cleanupReview_;
  std::optional<CacheCleanupPolicy> reviewPolicy_;
  std::vector<MavenMarkerPlan> preparedMaven_;
  std::optional<CleanupRefreshSummary> cleanupRefresh_;
  int mavenUnverified_ = 0;
  std::vector<ProcessHolder> mavenHolders_;
  bool mavenIncomplete_ = false;
  bool busy_ = false;
  bool isDemo_ = false;
  bool waitingForSystem_ = false;
  std::optional<ScanInterruption> interruption_;
  std::optional<std::string> selectedID_;
  std::optional<StorageAreaOptions> lastOptions_;

  QTimer watchdog_;
  // The read in progress; its identity tells a publication that it belongs
  // to the current read.
  std::shared_ptr<DiagnosticCancellation> token_;
};

}  // namespace quarvel
