/*
 * Runs Docker readings and selection reviews on Qt's global thread pool and stores their results
 * on the main thread. scan() and reviewSelection() copy what the worker needs, raise busy_ and
 * take a new generation number. The worker posts its result as a queued call to the application
 * object, and finishReading() or finishReview() accepts it if the model still exists and the
 * number is current.
 */
#include "UI/Docker/DockerCategoryModel.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <utility>

#include "Platform/UserLocations.h"
#include "QuarvelSystem/PlatformLocations.h"

namespace quarvel {

DockerCategoryModel::DockerCategoryModel(QObject* parent)
    : DockerCategoryModel(systemReading(), parent) {}

DockerCategoryModel::DockerCategoryModel(DockerCategoryReading reading, QObject* parent)
    : QObject(parent), reading_(std::move(reading)) {}

// A run in progress ends on its own; its result finds no model and is dropped.
DockerCategoryModel::~DockerCategoryModel() = default;

DockerCategoryReading DockerCategoryModel::systemReading() {
  const UserLocations& resolved = UserLocations::current();
  const Environment& environment = resolved.environment;
  const uid_t user = ::geteuid();
  const std::string home = resolved.home.value_or(std::string());
  const PlatformLocations& locations = resolved.locations;
  auto places = PrivateFolderPlaces::of(locations, environment, user);
  return DockerCategoryReading::system(DockerLocations::current(home, places.runtime),
                                       std::move(places));
}

void DockerCategoryModel::setSelectedIDs(std::set<std::string> ids) {
  selectedIDs_ = std::move(ids);
  // Not blocked while busy: a review under way remembers the version it started from, and
  // finishReview() drops its result when this number has moved on.
  ++selectionVersion_;
  review_.reset();
  reviewFailed_ = false;
  emit changed();
}

std::vector<DockerImage> DockerCategoryModel::eligible() const {
  std::vector<DockerImage> images;
  // A snapshot can exist without an inventory, so both are checked.
  if (!snapshot_ || !snapshot_->inventory) return images;
  const DockerInventory& inventory = *snapshot_->inventory;
  std::ranges::copy_if(inventory.images, std::back_inserter(images),
                       [&](const DockerImage& image) { return !inventory.references(image); });
  return images;
}

void DockerCategoryModel::scan(bool demo) {
  if (busy_) return;
  snapshot_.reset();
  selectedIDs_.clear();
  review_.reset();
  reviewFailed_ = false;
  isDemo_ = demo;
  busy_ = true;
  const std::uint64_t generation = ++generation_;
  // The worker only carries this pointer along. It is tested on the main thread, where the model
  // is also destroyed, so the model cannot vanish between test and use.
  QPointer<DockerCategoryModel> model(this);
  // The reading is captured as a copy, so the worker touches no member and can outlast the model.
  QThreadPool::globalInstance()->start([model, generation, reading = reading_, demo] {
    DockerCategorySnapshot snapshot = reading.read(demo);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [model, generation, snapshot = std::move(snapshot)]() mutable {
          if (model) model->finishReading(generation, std::move(snapshot));
        },
        Qt::QueuedConnection);
  });
  // The result cannot overtake this signal: its queued call waits until control returns to the
  // event loop.
  emit changed();
}

void DockerCategoryModel::reviewSelection() {
  if (busy_ || !snapshot_ || !snapshot_->inventory) return;
  std::vector<DockerImage> selection;
  // Whole images are kept, not just IDs, because the review compares them as first read with the
  // fresh inventory. IDs missing from the inventory fall away, and if none remain no run starts.
  std::ranges::copy_if(snapshot_->inventory->images, std::back_inserter(selection),
                       [&](const DockerImage& image) { return selectedIDs_.contains(image.id); });
  if (selection.empty()) return;
  busy_ = true;
  review_.reset();
  reviewFailed_ = false;
  reviewedVersion_ = selectionVersion_;
  const std::uint64_t generation = ++generation_;
  QPointer<DockerCategoryModel> model(this);
  // Without mutable the captured selection would be const, and the std::move below would copy it.
  QThreadPool::globalInstance()->start([model, generation, reading = reading_, demo = isDemo_,
                                        selection]() mutable {
    std::optional<DockerInventory> fresh = reading.freshInventory(demo);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [model, generation, selection = std::move(selection), fresh = std::move(fresh)]() mutable {
          if (model) model->finishReview(generation, std::move(selection), std::move(fresh));
        },
        Qt::QueuedConnection);
  });
  emit changed();
}

void DockerCategoryModel::selectSource(bool demo) {
  if (busy_) return;
  isDemo_ = demo;
  snapshot_.reset();
  selectedIDs_.clear();
  review_.reset();
  reviewFailed_ = false;
  emit changed();
}

void DockerCategoryModel::finishReading(std::uint64_t generation, DockerCategorySnapshot snapshot) {
  // Tested before busy_ is lowered, so an outdated result could not end a newer run.
  if (generation != generation_) return;
  snapshot_ = std::move(snapshot);
  busy_ = false;
  emit changed();
}

void DockerCategoryModel::finishReview(std::uint64_t generation, std::vector<DockerImage> selection,
                                       std::optional<DockerInventory> fresh) {
  if (generation != generation_) return;
  // Lowered before the version check; otherwise a selection changed meanwhile would leave the
  // model busy and refusing every later scan.
  busy_ = false;
  // A selection changed meanwhile keeps no review of the old one.
  if (reviewedVersion_ != selectionVersion_) {
    emit changed();
    return;
  }
  if (fresh) {
    review_ = DockerSelectionReview::prepare(selection, *fresh);
  } else {
    reviewFailed_ = true;
  }
  emit changed();
}

}  // namespace quarvel
