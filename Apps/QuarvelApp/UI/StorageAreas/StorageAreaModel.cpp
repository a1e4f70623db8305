/*
 * Runs one storage or cache read at a time on a pool thread and holds its results for the screen.
 * scan() clears the old results, starts the watchdog and hands copies of its inputs to the worker,
 * which resolves options and policy, reads, prepares the clean-up and posts everything to the main
 * thread for publish(). The cancellation token links both sides: cancel() and the watchdog set it,
 * and publish() compares it by identity. A stopped model keeps waiting until its worker's result
 * arrives, so its reads never overlap.
 */
#include "UI/StorageAreas/StorageAreaModel.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <utility>

#include "Platform/UserLocations.h"
#include "QuarvelAppInfo/AppInfo.h"
#include "QuarvelCacheCleanup/CacheCleanupBatch.h"
#include "QuarvelCacheCleanup/MavenCacheMarkers.h"
#include "QuarvelStorageAreas/RunningApplications.h"
#include "QuarvelStorageAreas/StorageAreaInventory.h"
#include "QuarvelTrash/StrandedMoves.h"

namespace quarvel {
namespace {

// The clean-up policy of a source as this build allows it: the sandbox's
// only when the build's switches name it and its marker holds the token.
std::optional<CacheCleanupPolicy> systemCleanupPolicy(bool isDemo) {
  if (isDemo) {
    const AppInfo& info = AppInfo::main();
    const CacheCleanupDemoSwitches switches{info.localValidation(),
                                            info.text(StorageAreaModel::storageDemoRootKey),
                                            info.text("QuarvelStorageDemoToken")};
    return CacheCleanupPolicy::demo(switches,
                                    QCoreApplication::applicationFilePath().toStdString());
  }
  // Without a known home there is no policy, so prepareCleanup() builds no batch and prepares no
  // Maven markers.
  const UserLocations& user = UserLocations::current();
  if (!user.home) return std::nullopt;
  return CacheCleanupPolicy::forLocations(user.locations);
}

// The reviews' and moves' environment: the move journal every move is
// recorded in.
CacheCleanupEnvironment reviewEnvironment() {
  CacheCleanupEnvironment environment;
  const UserLocations& user = UserLocations::current();
  if (user.home) environment.movesFolder = user.locations.moveJournal();
  return environment;
}

}  // namespace

StorageAreaModel::StorageAreaModel(StorageAreaKind kind, std::chrono::nanoseconds timeout,
                                   std::shared_ptr<PreferenceStore> sourceDefaults,
                                   std::optional<std::string> sourceKey,
                                   std::optional<StorageAreaOptions> demoOptions, Services services,
                                   QObject* parent)
    : QObject(parent),
      kind_(kind),
      sourceDefaults_(std::move(sourceDefaults)),
      sourceKey_(std::move(sourceKey)),
      demoOverride_(std::move(demoOptions)),
      services_(std::move(services)) {
  // Each empty member gets its default here, before the remembered source is restored below,
  // because that step already calls sandboxOptions().
  if (!services_.scanner) {
    services_.scanner = [](StorageAreaKind readKind, const StorageAreaOptions& options,
                           const DiagnosticCancellation& token) {
      return StorageAreaInventory().scan(readKind, options, token);
    };
  }
  if (!services_.userOptions) {
    services_.userOptions = [] { return userOptions(processEnvironment()); };
  }
  if (!services_.sandboxOptions) {
    services_.sandboxOptions = [] { return StorageAreaModel::demoOptions(); };
  }
  if (!services_.cleanupPolicy) services_.cleanupPolicy = systemCleanupPolicy;
  if (!services_.prepareBatch) {
    // The activity check is copied into the closure instead of being reached through the model,
    // since this runs on the worker and may outlive the model.
    services_.prepareBatch = [activity = services_.activity](
                                 const std::vector<StorageAreaRow>& rows, StorageAreaKind kind,
                                 const CacheCleanupPolicy& policy) {
      return CacheCleanupBatch::prepare(rows, kind, policy, activity, reviewEnvironment());
    };
  }
  if (!services_.scanMaven) {
    services_.scanMaven = [](const std::string& home, int markers, int entries, double seconds) {
      return MavenCacheMarkers::scan(home, markers, entries, seconds, reviewEnvironment());
    };
  }
  if (!services_.prepareMaven) {
    services_.prepareMaven = [activity = services_.activity](
                                 const std::vector<MavenCacheMarker>& markers,
                                 const CacheCleanupPolicy& policy) {
      return MavenCacheMarkers::prepare(markers, policy, activity);
    };
  }

  watchdog_.setSingleShot(true);
  watchdog_.setTimerType(Qt::PreciseTimer);
  // Rounded up to whole milliseconds, so a short timeout never becomes zero: 1,500,000 ns gives 2
  // ms. A negative timeout counts as zero.
  watchdog_.setInterval(std::chrono::ceil<std::chrono::milliseconds>(
      std::max(timeout, std::chrono::nanoseconds::zero())));
  connect(&watchdog_, &QTimer::timeout, this, &StorageAreaModel::watchdogFired);

  // The remembered source choice.
  if (!sourceKey_) return;
  auto sandbox = sandboxOptions();
  // Only the stored text "true" selects the sandbox. If the sandbox is gone, the model starts on
  // the user's computer and the stored choice is left as it was.
  if (!sandbox || !sourceDefaults_ || sourceDefaults_->get(*sourceKey_) != "true") return;
  isDemo_ = true;
  // Kept so that a first scan(lastOptions(), isDemo()) reads the restored source.
  lastOptions_ = std::move(sandbox);
}

// A read in progress runs to its end on its own; its publication finds no
// model and is dropped.
StorageAreaModel::~StorageAreaModel() = default;

std::optional<StorageAreaOptions> StorageAreaModel::demoOptions(const AppInfo& info) {
  if (!info.localValidation()) return std::nullopt;
  auto root = info.text(storageDemoRootKey);
  if (!root) return std::nullopt;
  const std::filesystem::path folder(*root);
  return StorageAreaOptions(folder / "Home", folder / "Temporary");
}

std::optional<StorageAreaOptions> StorageAreaModel::demoOptions() {
  return demoOptions(AppInfo::main());
}

StorageAreaOptions StorageAreaModel::userOptions(const Environment& environment,
                                                 const std::string& procRoot) {
  const UserLocations& user = UserLocations::of(environment);
  StorageAreaOptions options(user.home.value_or(std::string()),
                             user.temporaryFolder().value_or(std::string()));
  options.runningBundleIDs = runningBundleIDs(procRoot);
  return options;
}

// Returns a copy, so the caller's row stays valid after a later scan() drops the report. An id
// that the report does not hold gives none.
std::optional<StorageAreaRow> StorageAreaModel::selected() const {
  if (!report_ || !selectedID_) return std::nullopt;
  auto found = std::ranges::find(report_->rows, *selectedID_, &StorageAreaRow::id);
  if (found == report_->rows.end()) return std::nullopt;
  return *found;
}

bool StorageAreaModel::supportsDemo() const {
  return sandboxOptions().has_value();
}

// Asks the policy service anew on the calling thread; reviewPolicy() instead returns what the last
// read's worker resolved.
std::optional<CacheCleanupPolicy> StorageAreaModel::currentPolicy() const {
  return services_.cleanupPolicy(isDemo_);
}

// The paths must survive the follow-up read: scan() leaves them in place and publish() compares
// them with the new plans. Only a change of source clears them.
void StorageAreaModel::setConfirmedPaths(std::set<std::string> confirmed) {
  lastConfirmedPaths = std::move(confirmed);
  cleanupRefresh_.reset();
  emit changed();
}

// Options given at creation win over the service for the model's whole life.
std::optional<StorageAreaOptions> StorageAreaModel::sandboxOptions() const {
  if (demoOverride_) return demoOverride_;
  return services_.sandboxOptions();
}

void StorageAreaModel::setSelectedID(std::optional<std::string> id) {
  // Setting the same id again is silent, so a listener that writes the selection back does not
  // loop.
  if (selectedID_ == id) return;
  selectedID_ = std::move(id);
  emit changed();
}

void StorageAreaModel::selectSource(bool demo) {
  if (busy_ || waitingForSystem_) return;
  std::optional<StorageAreaOptions> options;
  if (demo) {
    // Looked up before any state is touched, so a refused switch leaves the report and the source
    // as they are.
    options = sandboxOptions();
    if (!options) return;
  }
  isDemo_ = demo;
  // For the user's computer this stores none, which makes the next scan() ask for the user's
  // options on the worker.
  lastOptions_ = std::move(options);
  report_.reset();
  cleanupReview_.reset();
  reviewPolicy_.reset();
  preparedMaven_.clear();
  interruption_.reset();
  // These paths belong to the source being left; comparing them with a read of the other one would
  // mean nothing.
  lastConfirmedPaths.clear();
  cleanupRefresh_.reset();
  if (sourceKey_ && sourceDefaults_) sourceDefaults_->set(*sourceKey_, demo ? "true" : "false");
  emit changed();
}

void StorageAreaModel::scan(std::optional<StorageAreaOptions> options, bool isDemo) {
  // Waiting counts as occupied too: the stopped worker is still running, and a new token would
  // make publish() drop its result as stale.
  if (busy_ || waitingForSystem_) return;
  busy_ = true;
  report_.reset();
  selectedID_.reset();
  isDemo_ = isDemo;
  interruption_.reset();
  cleanupReview_.reset();
  reviewPolicy_.reset();
  preparedMaven_.clear();
  mavenUnverified_ = 0;
  mavenHolders_.clear();
  mavenIncomplete_ = false;
  cleanupRefresh_.reset();
  // Copied here because the worker's closure below takes the argument by move.
  lastOptions_ = options;
  token_ = std::make_shared<DiagnosticCancellation>();

  // Everything that touches the file system or the process table happens on
  // the worker: the user's folders and running applications (collected only
  // for the user's own computer) and the clean-up policy of the source being
  // read, which may read the sandbox's marker.
  watchdog_.start();
  QPointer<StorageAreaModel> model(this);
  // The closure owns copies of all it uses and touches no member of the model. The watchdog is
  // already running, so time spent queued for a free pool thread counts against the timeout.
  QThreadPool::globalInstance()->start([model, services = services_, kind = kind_,
                                        options = std::move(options), isDemo, token = token_] {
    StorageAreaOptions resolved = options ? *options : services.userOptions();
    // Only what clean-up may offer is measured.
    resolved.cleanupCandidatesOnly = true;
    if (kind == StorageAreaKind::temporary) resolved.temporaryCleanupOnly = true;
    // Resolved once and carried in the result, so the plans and the later reviewPolicy() rest on
    // the same policy.
    const auto policy = services.cleanupPolicy(isDemo);
    ReadResult result{services.scanner(kind, resolved, *token), {}, policy};
    result.cleanup = prepareCleanup(kind, resolved, result.report, policy, services, *token);
    // Posted to the application object because the model may be gone by now; the pointer is tested
    // only on the main thread, where the model is destroyed.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [model, token, result = std::move(result)]() mutable {
          if (model) model->publish(token, std::move(result));
        },
        Qt::QueuedConnection);
  });
  emit changed();
}

void StorageAreaModel::cancel() {
  if (!busy_) return;
  // The token is cancelled but kept in token_, so publish() still recognises the stopped read and
  // can bring the model back to Idle.
  if (token_) token_->cancel();
  watchdog_.stop();
  busy_ = false;
  waitingForSystem_ = true;
  interruption_ = ScanInterruption::cancelled;
  emit changed();
}

// Leaves the same state as cancel() with another reason. With a 12-second timeout and a read that
// takes 15, the model waits from second 12 to 15; then the report is published without clean-up
// plans.
void StorageAreaModel::watchdogFired() {
  if (!busy_) return;
  if (token_) token_->cancel();
  busy_ = false;
  waitingForSystem_ = true;
  interruption_ = ScanInterruption::systemWait;
  emit changed();
}

StorageAreaModel::CleanupPreparation StorageAreaModel::prepareCleanup(
    StorageAreaKind kind, const StorageAreaOptions& options, const StorageAreaReport& report,
    const std::optional<CacheCleanupPolicy>& policy, const Services& services,
    const DiagnosticCancellation& token) {
  CleanupPreparation prepared;
  if (kind != StorageAreaKind::trash && !token.isCancelled() && policy) {
    prepared.review = services.prepareBatch(
        CacheCleanupBatch::selectable(report.rows, kind, *policy), kind, *policy);
  }
  // A pip cache that holds nothing but what an interrupted move left gives
  // no row to block, yet its recovery folder must still be named.
  const bool pip = kind == StorageAreaKind::python || kind == StorageAreaKind::temporary;
  // A review exists only if there was a policy, so testing it first is what allows policy-> here.
  // Moves already found to block the batch make the search needless.
  if (pip && prepared.review && !prepared.review->stranded.blocks() && !policy->pipCache.empty()) {
    if (const auto stranded = StrandedMoves::find(policy->pipCache)) {
      CacheCleanupBatch::blockBeside(*prepared.review, *stranded);
    }
  }
  if (kind != StorageAreaKind::java || token.isCancelled()) return prepared;
  // Uses the home of the options that were read, so a sandbox read looks for markers in the
  // sandbox's home.
  const auto markers =
      services.scanMaven(options.home.string(), mavenMarkerLimit, mavenEntryLimit, mavenSeconds);
  // A marker's killed move blocks the whole area, as one beside a row does.
  if (prepared.review) CacheCleanupBatch::blockBeside(*prepared.review, markers.stranded);
  if (policy) {
    auto maven = services.prepareMaven(markers.markers, *policy);
    prepared.maven = std::move(maven.plans);
    prepared.mavenUnverified = maven.unverified;
    prepared.mavenHolders = std::move(maven.holders);
  }
  // Set even without a policy: one omission or a reached limit is enough to mark the marker list
  // as partial.
  prepared.mavenIncomplete = markers.omissions > 0 || markers.limited;
  return prepared;
}

void StorageAreaModel::publish(const std::shared_ptr<DiagnosticCancellation>& runToken,
                               ReadResult result) {
  // Only the current read publishes; anything else is stale.
  if (runToken != token_) return;
  watchdog_.stop();
  // Stored before the cancellation check, so a stopped read still shows what it found.
  report_ = std::move(result.report);
  // A read stopped by the user or the watchdog offers nothing to clean, even
  // when its preparation finished first.
  const bool cancelled = runToken->isCancelled();
  if (cancelled) {
    cleanupReview_.reset();
    reviewPolicy_.reset();
    preparedMaven_.clear();
  } else {
    cleanupReview_ = std::move(result.cleanup.review);
    reviewPolicy_ = std::move(result.policy);
    preparedMaven_ = std::move(result.cleanup.maven);
  }
  mavenUnverified_ = result.cleanup.mavenUnverified;
  mavenHolders_ = std::move(result.cleanup.mavenHolders);
  mavenIncomplete_ = result.cleanup.mavenIncomplete;
  // Gathers every path now offered for clean-up, from batch plans and Maven markers alike. With
  // confirmed paths {a, b} and current ones {b, c}, b is in both: it was moved, yet is offered
  // again.
  std::set<std::string> current;
  if (cleanupReview_) {
    for (const auto& plan : cleanupReview_->plans) {
      for (auto& path : plan.originalPaths()) current.insert(std::move(path));
    }
  }
  for (const auto& plan : preparedMaven_) current.insert(plan.marker.url);
  cleanupRefresh_ = CleanupRefreshSummary::compare(lastConfirmedPaths, current);
  // The model is back to Idle before changed() goes out, so a listener may start the next scan()
  // straight from the signal.
  busy_ = false;
  waitingForSystem_ = false;
  token_.reset();
  emit changed();
}

}  // namespace quarvel
