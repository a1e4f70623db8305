#include "UI/TrashReview/InterruptedMovesModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

#include "Platform/UserLocations.h"
#include "QuarvelSystem/PlatformLocations.h"
#include "UI/Shell/AppNotifications.h"

namespace quarvel {
namespace {

MoveRecovery recoveryForUser() {
  const PlatformLocations& locations = UserLocations::current().locations;
  return MoveRecovery(locations.moveJournal(), locations.trashFolder(), RecoverySightings::all(),
                      locations.home);
}

}  // namespace

InterruptedMovesModel::Services InterruptedMovesModel::Services::forUser() {
  Services services;
  services.list = [] { return recoveryForUser().list(); };
  services.putBack = [](const std::string& id) { return recoveryForUser().putBack(id); };
  services.removeLeftover = [](const std::string& id) {
    return recoveryForUser().removeLeftover(id);
  };
  return services;
}

InterruptedMovesModel::InterruptedMovesModel(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
  const Services user = Services::forUser();
  if (!services_.list) services_.list = user.list;
  if (!services_.putBack) services_.putBack = user.putBack;
  if (!services_.removeLeftover) services_.removeLeftover = user.removeLeftover;
}

void InterruptedMovesModel::read() {
  if (busy_) return;
  busy_ = true;
  lastAction_.reset();
  emit changed();
  QPointer<InterruptedMovesModel> self(this);
  QThreadPool::globalInstance()->start([self, list = services_.list] {
    auto listing = list();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, listing = std::move(listing)]() mutable {
          if (self) self->finish(std::move(listing), std::nullopt);
        },
        Qt::QueuedConnection);
  });
}

void InterruptedMovesModel::putBack(const std::string& id) {
  act(ActionResult::Kind::putBack, id);
}

void InterruptedMovesModel::removeLeftover(const std::string& id) {
  act(ActionResult::Kind::removeLeftover, id);
}

void InterruptedMovesModel::act(ActionResult::Kind kind, const std::string& id) {
  if (busy_ || !listing_) return;
  const auto listed = std::ranges::find(listing_->moves, id, &InterruptedMove::id);
  if (listed == listing_->moves.end()) return;
  busy_ = true;
  acting_ = true;
  lastAction_.reset();
  emit changed();
  ActionResult result{kind, id, listed->itemName, std::nullopt, *listed};
  const Action action =
      kind == ActionResult::Kind::putBack ? services_.putBack : services_.removeLeftover;
  QPointer<InterruptedMovesModel> self(this);
  QThreadPool::globalInstance()->start(
      [self, action, list = services_.list, result = std::move(result)]() mutable {
        // The engine reads everything again before it acts.
        if (auto done = action(result.id); !done) result.failure = done.error();
        auto listing = list();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, listing = std::move(listing), result = std::move(result)]() mutable {
              if (self) self->finish(std::move(listing), std::move(result));
            },
            Qt::QueuedConnection);
      });
}

void InterruptedMovesModel::finish(std::optional<SystemResult<RecoveryListing>> listing,
                                   std::optional<ActionResult> action) {
  if (listing) {
    if (*listing) {
      listing_ = std::move(**listing);
      readError_.reset();
    } else {
      readError_ = listing->error();
    }
  }
  const bool resolved = action && !action->failure;
  const QString stagingPath = action ? QString::fromStdString(action->listed.stagingPath) : QString();
  if (action) lastAction_ = std::move(action);
  busy_ = false;
  acting_ = false;
  emit changed();
  // The pages whose notice named the folder read their area again.
  if (resolved) AppNotifications::shared().postMoveResolved(stagingPath);
}

int InterruptedMovesModel::itemCount() const {
  if (!listing_) return 0;
  return static_cast<int>(listing_->moves.size()) - leftoverCount();
}

int InterruptedMovesModel::leftoverCount() const {
  if (!listing_) return 0;
  return static_cast<int>(
      std::ranges::count(listing_->moves, InterruptedMove::Kind::leftover, &InterruptedMove::kind));
}

}  // namespace quarvel
