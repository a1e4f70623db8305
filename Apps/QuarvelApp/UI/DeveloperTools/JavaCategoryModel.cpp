#include "UI/DeveloperTools/JavaCategoryModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <string>
#include <utility>
#include <vector>

#include "Platform/SettingsPreferenceStore.h"
#include "QuarvelCacheCleanup/PythonInventory.h"

namespace quarvel {

namespace {

const std::string sourceKey(StorageAreaModel::javaSourceKey);

}  // namespace

JavaCategoryModel::JavaCategoryModel(std::shared_ptr<PreferenceStore> defaults,
                                     DeveloperToolReaders readers,
                                     StorageAreaModel::Services cleanupServices, QObject* parent)
    : QObject(parent),
      defaults_(defaults ? std::move(defaults)
                         : std::make_shared<SettingsPreferenceStore>(
                               SettingsPreferenceStore::defaultFilePath())),
      readers_(readers.completed()),
      demoOptions_(readers_.demoOptions()) {
  // One sandbox for both models, so the clean-up screen's source picker and
  // this model's reads agree on it.
  if (!cleanupServices.sandboxOptions) {
    cleanupServices.sandboxOptions = [sandbox = demoOptions_] { return sandbox; };
  }
  cleanup_ = std::make_unique<StorageAreaModel>(
      StorageAreaKind::java, StorageAreaModel::standardTimeout, defaults_, sourceKey, demoOptions_,
      std::move(cleanupServices));
  // The stored choice counts only while the sandbox still exists.
  selectedDemo_ = demoOptions_ && defaults_->get(sourceKey) == "true";
  isDemo_ = selectedDemo_;
}

// A read in progress ends on its own; its result finds no model and is dropped.
JavaCategoryModel::~JavaCategoryModel() = default;

void JavaCategoryModel::scan(std::optional<bool> demo) {
  const bool sandbox = demo.value_or(selectedDemo_);
  if (busy_) return;
  if (sandbox && !demoOptions_) return;
  selectedDemo_ = sandbox;
  defaults_->set(sourceKey, sandbox ? "true" : "false");
  busy_ = true;
  isDemo_ = sandbox;
  jdks_.reset();
  caches_.reset();
  maven_.reset();

  // The user's folders and running applications are resolved on the worker:
  // they touch the file system and the process table.
  auto run = std::make_shared<int>(0);
  run_ = run;
  QTimer::singleShot(DeveloperToolReaders::stuckReadDeadline, this, [this, run] {
    Reading limited;
    limited.jdks.limited = true;
    limited.caches.kind = StorageAreaKind::java;
    limited.caches.limited = true;
    limited.maven.limited = true;
    finish(run, std::move(limited));
  });
  QPointer<JavaCategoryModel> model(this);
  QThreadPool::globalInstance()->start([model, run, readers = readers_,
                                        sandboxOptions = sandbox ? demoOptions_ : std::nullopt] {
    const StorageAreaOptions options = sandboxOptions ? *sandboxOptions : readers.userOptions();
    const std::vector<PythonLocation> locations =
        sandboxOptions ? std::vector<PythonLocation>{{(options.home / demoInstallations).string(),
                                                      PythonLocation::Kind::installation}}
                       : PythonInventory::jdkLocations(options.home.string());
    Reading reading;
    reading.jdks = readers.inventory(locations, DeveloperToolReaders::inventoryEntries,
                                     DeveloperToolReaders::inventorySeconds);
    // Nothing stops this read but its own budget.
    const DiagnosticCancellation token;
    reading.caches = readers.caches(StorageAreaKind::java, options, token);
    reading.maven =
        readers.maven(options.home.string(), StorageAreaModel::mavenMarkerLimit,
                      StorageAreaModel::mavenEntryLimit, StorageAreaModel::mavenSeconds);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [model, run, reading = std::move(reading)]() mutable {
          if (model) model->finish(run, std::move(reading));
        },
        Qt::QueuedConnection);
  });
  emit changed();
}

void JavaCategoryModel::finish(const std::shared_ptr<int>& run, Reading reading) {
  if (!busy_ || run != run_) return;
  run_.reset();
  jdks_ = std::move(reading.jdks);
  caches_ = std::move(reading.caches);
  maven_ = std::move(reading.maven);
  busy_ = false;
  emit changed();
}

}  // namespace quarvel
