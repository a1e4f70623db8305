#include "UI/DeveloperTools/PythonCategoryModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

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
    sandbox = readers_.demoOptions();
    if (!sandbox) return;
  }
  busy_ = true;
  isDemo_ = demo;
  inventory_.reset();
  caches_.reset();

  // The user's folders and running applications are resolved on the worker:
  // they touch the file system and the process table.
  QPointer<PythonCategoryModel> model(this);
  QThreadPool::globalInstance()->start([model, readers = readers_, sandbox = std::move(sandbox)] {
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
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [model, inventory = std::move(inventory), caches = std::move(caches)]() mutable {
          if (model) model->finish(std::move(inventory), std::move(caches));
        },
        Qt::QueuedConnection);
  });
  emit changed();
}

void PythonCategoryModel::finish(PythonInventoryReport inventory, StorageAreaReport caches) {
  inventory_ = std::move(inventory);
  caches_ = std::move(caches);
  busy_ = false;
  emit changed();
}

}  // namespace quarvel
