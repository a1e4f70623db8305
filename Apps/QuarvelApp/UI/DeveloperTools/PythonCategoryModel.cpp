/*
 * Takes the Python inventory and the pip cache report on a pool thread and publishes both together
 * on the main thread. A scan clears the old reports, starts a deadline timer and a worker, and
 * announces the busy state. Timer and worker both end in finish(), where the first to arrive wins
 * and the other is dropped.
 */
#include "UI/DeveloperTools/PythonCategoryModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <utility>
#include <vector>

#include "QuarvelCacheCleanup/PythonInventory.h"

namespace quarvel {

PythonCategoryModel::PythonCategoryModel(std::optional<PythonInventoryReport> inventory,
                                         std::optional<StorageAreaReport> caches, bool isDemo,
                                         std::unique_ptr<StorageAreaModel> cleanup,
                                         DeveloperToolReaders readers, QObject* parent)
    : QObject(parent),
      cleanup_(std::move(cleanup)),
      readers_(readers.completed()),
      inventory_(std::move(inventory)),
      caches_(std::move(caches)),
      isDemo_(isDemo) {
  if (!cleanup_) {
    cleanup_ = std::make_unique<StorageAreaModel>(StorageAreaKind::python,
                                                  StorageAreaModel::standardTimeout);
  }
}

// A read in progress ends on its own; its result finds no model and is dropped.
PythonCategoryModel::~PythonCategoryModel() = default;

void PythonCategoryModel::scan(bool demo) {
  if (busy_) return;
  std::optional<StorageAreaOptions> sandbox;
  if (demo) {
    // Resolved before any state changes, so a demo scan without a sandbox leaves the earlier
    // reports and isDemo_ as they were.
    sandbox = readers_.demoOptions();
    if (!sandbox) return;
  }
  busy_ = true;
  isDemo_ = demo;
  inventory_.reset();
  caches_.reset();

  // The user's folders and running applications are resolved on the worker:
  // they touch the file system and the process table.
  auto run = std::make_shared<int>(0);
  run_ = run;
  // If the deadline passes first, empty reports marked as limited end the busy state. The worker
  // is not stopped and may still deliver later.
  QTimer::singleShot(DeveloperToolReaders::stuckReadDeadline, this, [this, run] {
    PythonInventoryReport inventory;
    inventory.limited = true;
    StorageAreaReport caches;
    caches.kind = StorageAreaKind::python;
    caches.limited = true;
    finish(run, std::move(inventory), std::move(caches));
  });
  // The worker only carries this pointer; it is tested on the main thread, where the model lives.
  QPointer<PythonCategoryModel> model(this);
  QThreadPool::globalInstance()->start([model, run, readers = readers_,
                                        sandbox = std::move(sandbox)] {
    const StorageAreaOptions options = sandbox ? *sandbox : readers.userOptions();
    std::vector<PythonLocation> locations;
    if (sandbox) {
      locations = {
          {(options.home / demoInstallations).string(), PythonLocation::Kind::installation},
          {(options.home / demoEnvironments).string(), PythonLocation::Kind::environment},
          {(options.home / demoProjects).string(), PythonLocation::Kind::projects}};
    } else {
      locations = PythonInventory::locations(options.home.string());
    }
    PythonInventoryReport inventory = readers.inventory(
        locations, DeveloperToolReaders::inventoryEntries, DeveloperToolReaders::inventorySeconds);
    // Nothing stops this read but its own budget.
    const DiagnosticCancellation token;
    StorageAreaReport caches = readers.caches(StorageAreaKind::python, options, token);
    // Posted to the application object rather than the model, which may be gone by now.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [model, run, inventory = std::move(inventory), caches = std::move(caches)]() mutable {
          if (model) model->finish(run, std::move(inventory), std::move(caches));
        },
        Qt::QueuedConnection);
  });
  emit changed();
}

void PythonCategoryModel::finish(const std::shared_ptr<int>& run, PythonInventoryReport inventory,
                                 StorageAreaReport caches) {
  // Suppose the deadline ends reading A and a scan starts B: A's late result still holds A's
  // pointer, which differs from run_, so B is untouched. Holding the pointer also keeps its
  // address from being reused for B.
  if (!busy_ || run != run_) return;
  run_.reset();
  inventory_ = std::move(inventory);
  caches_ = std::move(caches);
  busy_ = false;
  emit changed();
}

}  // namespace quarvel
