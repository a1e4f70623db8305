/*
 * Runs the listing of interrupted moves and the two actions on them in the global thread pool, and
 * brings each outcome back to the application's thread through a queued call. read() and act()
 * claim the model by setting busy_ and storing a fresh token in run_. finish() is their common
 * end: it takes a result while that token is still the current one, then clears the flags and
 * emits changed(). An action's task also reads the list again, so its outcome and the new listing
 * arrive together.
 */
#include "UI/TrashReview/InterruptedMovesModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cerrno>

#include "Platform/UserLocations.h"
#include "QuarvelSystem/PlatformLocations.h"
#include "UI/Shell/AppNotifications.h"

namespace quarvel {
namespace {

// Built anew for each call, inside the task, so a listing or action works with the locations and
// sightings known when it runs.
MoveRecovery recoveryForUser() {
  const PlatformLocations& locations = UserLocations::current().locations;
  return MoveRecovery(locations.moveJournal(), locations.trashFolder(), RecoverySightings::all(),
                      locations.home);
}

}  // namespace

// Leaves readDeadline empty; the constructor fills it in.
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
  // Members are filled in one by one, so a caller can replace one service and keep the user's own
  // for the rest. The later code calls them, and dereferences readDeadline, without a test.
  const Services user = Services::forUser();
  if (!services_.list) services_.list = user.list;
  if (!services_.putBack) services_.putBack = user.putBack;
  if (!services_.removeLeftover) services_.removeLeftover = user.removeLeftover;
  if (!services_.readDeadline) services_.readDeadline = stuckReadDeadline;
}

void InterruptedMovesModel::read() {
  if (busy_) return;
  busy_ = true;
  lastAction_.reset();
  // The token is compared by address and its value is unused. The waiting callbacks hold copies,
  // so a later run cannot get the same address while an old result is still on its way.
  auto run = std::make_shared<int>(0);
  run_ = run;
  emit changed();
  // The deadline ends the wait, not the work: the pool thread goes on with list() while the model
  // is free for another read. With this as context, the timer's call is dropped once the model is
  // destroyed.
  QTimer::singleShot(*services_.readDeadline, this, [this, run] {
    finish(run, SystemResult<RecoveryListing>(std::unexpected(ETIMEDOUT)), std::nullopt);
  });
  QPointer<InterruptedMovesModel> self(this);
  // The task takes a copy of the service, since the model may be gone before it runs; self is
  // tested in the queued call.
  QThreadPool::globalInstance()->start([self, run, list = services_.list] {
    auto listing = list();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, run, listing = std::move(listing)]() mutable {
          if (self) self->finish(run, std::move(listing), std::nullopt);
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
  auto run = std::make_shared<int>(0);
  run_ = run;
  emit changed();
  // Copies the listed move, because finish() replaces listing_ and the iterator would then dangle.
  ActionResult result{kind, id, listed->itemName, std::nullopt, *listed};
  const Action action =
      kind == ActionResult::Kind::putBack ? services_.putBack : services_.removeLeftover;
  QPointer<InterruptedMovesModel> self(this);
  QThreadPool::globalInstance()->start(
      [self, run, action, list = services_.list, result = std::move(result)]() mutable {
        // The engine reads everything again before it acts.
        if (auto done = action(result.id); !done) result.failure = done.error();
        // Read after a failed action too, so that the page shows what the attempt found or left.
        auto listing = list();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, run, listing = std::move(listing), result = std::move(result)]() mutable {
              if (self) self->finish(run, std::move(listing), std::move(result));
            },
            Qt::QueuedConnection);
      });
}

void InterruptedMovesModel::finish(const std::shared_ptr<int>& run,
                                   std::optional<SystemResult<RecoveryListing>> listing,
                                   std::optional<ActionResult> action) {
  // A late result of a read that ran out of time, or a deadline whose read
  // has answered.
  if (!busy_ || run != run_) return;
  run_.reset();
  if (listing) {
    if (*listing) {
      listing_ = std::move(**listing);
      readError_.reset();
    } else {
      // A failed read keeps the previous listing_, so its rows stay available beside the error.
      readError_ = listing->error();
    }
  }
  // Both values are taken before action is moved into lastAction_. They also outlast changed(),
  // where a slot may start a new run that resets lastAction_.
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
  // Whatever is not a leftover counts as an item: 5 moves with 2 leftovers give 3.
  return static_cast<int>(listing_->moves.size()) - leftoverCount();
}

int InterruptedMovesModel::leftoverCount() const {
  if (!listing_) return 0;
  return static_cast<int>(
      std::ranges::count(listing_->moves, InterruptedMove::Kind::leftover, &InterruptedMove::kind));
}

}  // namespace quarvel
