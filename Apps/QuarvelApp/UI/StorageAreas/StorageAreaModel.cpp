#include "UI/StorageAreas/StorageAreaModel.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <utility>

#include "QuarvelAppInfo/AppInfo.h"
#include "QuarvelStorageAreas/RunningApplications.h"
#include "QuarvelStorageAreas/StorageAreaInventory.h"

namespace quarvel {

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

  watchdog_.setSingleShot(true);
  watchdog_.setTimerType(Qt::PreciseTimer);
  watchdog_.setInterval(std::chrono::ceil<std::chrono::milliseconds>(
      std::max(timeout, std::chrono::nanoseconds::zero())));
  connect(&watchdog_, &QTimer::timeout, this, &StorageAreaModel::watchdogFired);

  // The remembered source choice.
  if (!sourceKey_) return;
  auto sandbox = sandboxOptions();
  if (!sandbox || !sourceDefaults_ || sourceDefaults_->get(*sourceKey_) != "true") return;
  isDemo_ = true;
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
  const auto home = processHomeFolder(environment).value_or(std::string());
  const auto locations = PlatformLocations::current(home, environment, ::geteuid());
  StorageAreaOptions options(home, locations.temporary.value_or(std::string()));
  options.runningBundleIDs = runningBundleIDs(procRoot);
  return options;
}

std::optional<StorageAreaRow> StorageAreaModel::selected() const {
  if (!report_ || !selectedID_) return std::nullopt;
  auto found = std::ranges::find(report_->rows, *selectedID_, &StorageAreaRow::id);
  if (found == report_->rows.end()) return std::nullopt;
  return *found;
}

bool StorageAreaModel::supportsDemo() const {
  return sandboxOptions().has_value();
}

std::optional<StorageAreaOptions> StorageAreaModel::sandboxOptions() const {
  if (demoOverride_) return demoOverride_;
  return services_.sandboxOptions();
}

void StorageAreaModel::setSelectedID(std::optional<std::string> id) {
  if (selectedID_ == id) return;
  selectedID_ = std::move(id);
  emit changed();
}

void StorageAreaModel::selectSource(bool demo) {
  if (busy_ || waitingForSystem_) return;
  std::optional<StorageAreaOptions> options;
  if (demo) {
    options = sandboxOptions();
    if (!options) return;
  }
  isDemo_ = demo;
  lastOptions_ = std::move(options);
  report_.reset();
  interruption_.reset();
  lastConfirmedPaths.clear();
  if (sourceKey_ && sourceDefaults_) sourceDefaults_->set(*sourceKey_, demo ? "true" : "false");
  emit changed();
}

void StorageAreaModel::scan(std::optional<StorageAreaOptions> options, bool isDemo) {
  if (busy_ || waitingForSystem_) return;
  busy_ = true;
  report_.reset();
  selectedID_.reset();
  isDemo_ = isDemo;
  interruption_.reset();
  mavenUnverified_ = 0;
  mavenIncomplete_ = false;
  lastOptions_ = options;
  token_ = std::make_shared<DiagnosticCancellation>();

  // Running applications are collected only for the user's own computer.
  StorageAreaOptions resolved = options ? std::move(*options) : services_.userOptions();
  // Only what clean-up may offer is measured.
  resolved.cleanupCandidatesOnly = true;
  if (kind_ == StorageAreaKind::temporary) resolved.temporaryCleanupOnly = true;

  watchdog_.start();
  QPointer<StorageAreaModel> model(this);
  QThreadPool::globalInstance()->start(
      [model, scanner = services_.scanner, kind = kind_, resolved, token = token_] {
        ReadResult result{scanner(kind, resolved, *token), {}};
        if (!token->isCancelled()) {
          result.cleanup = prepareCleanup(kind, resolved, result.report, *token);
        }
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
  if (token_) token_->cancel();
  watchdog_.stop();
  busy_ = false;
  waitingForSystem_ = true;
  interruption_ = ScanInterruption::cancelled;
  emit changed();
}

void StorageAreaModel::watchdogFired() {
  if (!busy_) return;
  if (token_) token_->cancel();
  busy_ = false;
  waitingForSystem_ = true;
  interruption_ = ScanInterruption::systemWait;
  emit changed();
}

StorageAreaModel::CleanupPreparation StorageAreaModel::prepareCleanup(
    StorageAreaKind, const StorageAreaOptions&, const StorageAreaReport&,
    const DiagnosticCancellation&) {
  return {};
}

void StorageAreaModel::publish(const std::shared_ptr<DiagnosticCancellation>& runToken,
                               ReadResult result) {
  // Only the current read publishes; anything else is stale.
  if (runToken != token_) return;
  watchdog_.stop();
  report_ = std::move(result.report);
  mavenUnverified_ = result.cleanup.mavenUnverified;
  mavenIncomplete_ = result.cleanup.mavenIncomplete;
  busy_ = false;
  waitingForSystem_ = false;
  token_.reset();
  emit changed();
}

}  // namespace quarvel
