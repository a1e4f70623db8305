#include "UI/Applications/ApplicationRemovalState.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <utility>
#include <variant>
#include <vector>

#include "QuarvelApplications/ApplicationRemoval.h"
#include "QuarvelTrash/TrashMover.h"
#include "UI/Applications/ApplicationsInventoryTexts.h"
#include "UI/Pages/MoveJournalText.h"
#include "UI/Pages/ProcessHoldersText.h"

namespace quarvel {

ApplicationRemovalState::ApplicationRemovalState(ApplicationsInventoryModel& model,
                                                 std::string trashFolder, std::string movesFolder,
                                                 Services services,
                                                 QObject* parent)
    : QObject(parent),
      model_(&model),
      services_(std::move(services)),
      generation_(model.generation()),
      selectedID_(model.selectedID()),
      reading_(model.busy()) {
  if (!services_.prepare) {
    services_.prepare = [](const InstalledApplication& application,
                           const ApplicationRemovalPolicy& policy) {
      return ApplicationRemoval::prepare(application, policy);
    };
  }
  if (!services_.holders) {
    services_.holders = [](const InstalledApplication& application) {
      return ApplicationRemoval::runningProcesses(application);
    };
  }
  if (!services_.move) {
    services_.move = [trashFolder = std::move(trashFolder),
                      movesFolder = std::move(movesFolder)](const ApplicationRemovalPlan& plan) {
      const TrashMover mover(trashFolder);
      return ApplicationRemoval::execute(
          plan,
          [](const InstalledApplication& item) { return ApplicationRemoval::isRunning(item); },
          mover.itemMover(), movesFolder);
    };
  }
  connect(&model, &ApplicationsInventoryModel::changed, this,
          &ApplicationRemovalState::followModel);
}

void ApplicationRemovalState::followModel() {
  if (!model_) return;
  const bool selectionChanged = model_->selectedID() != selectedID_;
  const bool resultChanged = model_->generation() != generation_;
  const bool readingStarted = model_->busy() && !reading_;
  selectedID_ = model_->selectedID();
  generation_ = model_->generation();
  reading_ = model_->busy();
  if (removalPlan_ && !removing_ && (selectionChanged || resultChanged || readingStarted)) {
    removalPlan_.reset();
    emit changed();
  }
}

void ApplicationRemovalState::prepare(const InstalledApplication& application,
                                      const ApplicationRemovalPolicy& policy, bool english) {
  if (removing_) return;
  removing_ = true;
  removalNotice_.reset();
  recoveryURL_.reset();
  moveFailed_ = false;
  emit changed();

  QPointer<ApplicationRemovalState> self(this);
  QThreadPool::globalInstance()->start([self, prepare = services_.prepare,
                                        holders = services_.holders, application, policy, english] {
    auto plan = prepare(application, policy);
    const auto* refusal = plan ? nullptr : std::get_if<ApplicationRemovalError>(&plan.error());
    std::vector<ProcessHolder> running;
    if (refusal && *refusal == ApplicationRemovalError::running) running = holders(application);
    QMetaObject::invokeMethod(
        qApp,
        [self, plan = std::move(plan), running = std::move(running), id = application.id(),
         english]() mutable {
          if (!self) return;
          if (plan) {
            if (self->model_ && self->model_->selectedID() == id) {
              self->removalPlan_ = std::move(*plan);
              // What the model shows now is what the plan was made for.
              self->selectedID_ = self->model_->selectedID();
              self->generation_ = self->model_->generation();
            }
          } else {
            self->removalNotice_ = application_texts::preparationNotice(plan.error(), english);
            // Below the refusal, the processes found running it.
            if (const QString named = processHoldersText(running, english); !named.isEmpty()) {
              *self->removalNotice_ += QLatin1Char('\n') + named;
            }
          }
          self->removing_ = false;
          emit self->changed();
        },
        Qt::QueuedConnection);
  });
}

void ApplicationRemovalState::move(const ApplicationRemovalPlan& plan, bool english) {
  if (removing_) return;
  removing_ = true;
  emit changed();

  QPointer<ApplicationRemovalState> self(this);
  QThreadPool::globalInstance()->start([self, move = services_.move, plan, english] {
    TrashMoveOutcome outcome = move(plan);
    QMetaObject::invokeMethod(
        qApp,
        [self, plan, outcome = std::move(outcome), english] {
          if (!self) return;
          self->removalPlan_.reset();
          self->removing_ = false;
          self->recoveryURL_ = outcome.recoveryURL;
          self->moveFailed_ = !outcome.moved;
          const std::string& path = plan.application.path();
          if (outcome.moved) {
            self->removalNotice_ = application_texts::movedNotice(path, english);
            if (self->model_) {
              // The model announces the change; the plan is already gone.
              self->model_->removeObservedItem(plan.application.id());
              self->selectedID_ = self->model_->selectedID();
              self->generation_ = self->model_->generation();
            }
          } else if (outcome.cacheFailure == CacheCleanupError::journal) {
            self->removalNotice_ = notRecordedText(false, english);
          } else if (!outcome.recoveryURL) {
            self->removalNotice_ = application_texts::notConfirmedNotice(english);
          } else {
            self->removalNotice_ = application_texts::unfinishedNotice(path, english);
          }
          emit self->changed();
        },
        Qt::QueuedConnection);
  });
}

void ApplicationRemovalState::clearPlan() {
  if (!removalPlan_) return;
  removalPlan_.reset();
  emit changed();
}

void ApplicationRemovalState::clearNotice() {
  if (!removalNotice_) return;
  removalNotice_.reset();
  moveFailed_ = false;
  emit changed();
}

}  // namespace quarvel
