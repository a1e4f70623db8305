/*
 * Moves the selected part of a reviewed clean-up to the Trash on a pool thread and publishes
 * progress and results on the main thread. execute() gathers the selection, policy and services
 * first, so the worker runs on its captures and does not reach for the model. The worker answers
 * through queued calls to report() and handBack(), which act only while stop_ still holds the
 * token of their move. handBack() returns the run to idle, announces the results and starts a new
 * scan.
 */
#include "UI/CacheCleanup/CacheCleanupRun.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <utility>

#include "Platform/UserLocations.h"
#include "QuarvelCacheCleanup/ReviewedCacheSelection.h"
#include "QuarvelSystem/PlatformLocations.h"

namespace quarvel {
namespace {

// The user's home Trash, the folder that holds files/ and info/.
ReviewedCacheSelection::Mover homeTrash() {
  return ReviewedCacheSelection::Mover::trash(
      std::make_shared<const TrashMover>(UserLocations::current().locations.trashFolder()));
}

}  // namespace

CacheCleanupRun::CacheCleanupRun(StorageAreaModel& model, QObject* parent)
    : QObject(parent), model_(&model) {}

// A move in progress runs to its end; its hand-back finds no run and is
// dropped, as its progress reports are.
CacheCleanupRun::~CacheCleanupRun() = default;

QString CacheCleanupRun::preparingText(bool english) {
  return english ? QStringLiteral("Preparing to move to Trash…")
                 : QStringLiteral("Preparando envío a Papelera…");
}

QString CacheCleanupRun::progressText(int done, int total, bool english) {
  return english ? QStringLiteral("Moving to Trash: %1 of %2").arg(done).arg(total)
                 : QStringLiteral("Enviando a Papelera: %1 de %2").arg(done).arg(total);
}

std::string CacheCleanupRun::size(const std::vector<CacheCleanupPlan>& plans,
                                  const std::vector<MavenMarkerPlan>& markers,
                                  const Localizer& sizes) {
  return sizes.fileBytes(ReviewedCacheSelection::totalBytes(plans, markers));
}

bool CacheCleanupRun::execute(const std::set<std::string>& selected, bool english) {
  // QPointer turns null when the model is destroyed, so a run that outlives its model refuses
  // here. Every refusal comes before any state changes, so a false return emits no signal.
  if (moving_ || !model_) return false;
  const auto& review = model_->cleanupReview();
  if (!review) return false;
  ReviewedCacheSelection selection(*review, model_->preparedMaven(), selected);
  if (selection.empty()) return false;
  // The policy the read prepared the review under: nothing is resolved here.
  auto policy = model_->reviewPolicy();
  if (!policy) return false;

  // The token has two jobs: it carries the stop request to the worker, and its address identifies
  // this move when queued calls come back.
  auto token = std::make_shared<DiagnosticCancellation>();
  // Set before changed() is emitted, so a slot that calls execute() again is turned away.
  moving_ = true;
  stop_ = token;
  moveProgress_ = preparingText(english);
  emit changed();

  const StorageAreaModel::Services& services = model_->services();
  // The queued calls below use the application object as context, so they are delivered even when
  // the run is gone. They test this guarded pointer on the main thread before touching the run.
  QPointer<CacheCleanupRun> run(this);
  QThreadPool::globalInstance()->start([run, token, english, selection = std::move(selection),
                                        policy = std::move(*policy), trash = services.trash,
                                        activity = services.activity] {
    // The Trash and the journal every move is recorded in, worked out here.
    const ReviewedCacheSelection::Mover mover = trash ? *trash : homeTrash();
    ReviewedCacheSelection::Services moveServices;
    moveServices.activity = activity;
    moveServices.environment.movesFolder = UserLocations::current().locations.moveJournal();
    auto results = selection.execute(
        policy, *token, markerConcurrency, true, mover,
        [run, token, english](int done, int total) {
          // Not waited for: a report may arrive after the results.
          QMetaObject::invokeMethod(
              QCoreApplication::instance(),
              [run, token, done, total, english] {
                if (run) run->report(token, done, total, english);
              },
              Qt::QueuedConnection);
        },
        moveServices);
    // Has to be worked out before the results are moved into the queued call.
    auto confirmed = selection.confirmedPaths(results);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [run, token, confirmed = std::move(confirmed), results = std::move(results)]() mutable {
          if (run) run->handBack(token, confirmed, std::move(results));
        },
        Qt::QueuedConnection);
  });
  return true;
}

void CacheCleanupRun::requestStop() {
  // Only asks for the stop: moving_ and stop_ stay as they are until handBack() arrives with the
  // results.
  if (stop_) stop_->cancel();
}

void CacheCleanupRun::report(const std::shared_ptr<DiagnosticCancellation>& token, int done,
                             int total, bool english) {
  // Only this very run's reports, while it runs.
  if (stop_ != token) return;
  moveProgress_ = progressText(done, total, english);
  emit changed();
}

void CacheCleanupRun::handBack(const std::shared_ptr<DiagnosticCancellation>& token,
                               const std::set<std::string>& confirmed,
                               std::vector<CacheCleanupBatchResult> results) {
  if (stop_ != token) return;
  if (model_) model_->setConfirmedPaths(confirmed);
  // Outcomes and idle state are in place before the signals, so slots see the finished move. Once
  // stop_ is reset, a late progress report no longer matches it and is dropped.
  outcomes_ = std::move(results);
  moving_ = false;
  stop_.reset();
  emit changed();
  emit finished();
  // Comes last so that the slots of finished() run before the model starts reading again. The
  // model is tested a second time because a slot may have destroyed it.
  if (model_) model_->scan(model_->lastOptions(), model_->isDemo());
}

}  // namespace quarvel
