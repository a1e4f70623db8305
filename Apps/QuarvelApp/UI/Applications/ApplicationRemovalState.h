#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Not ApplicationRemoval.h: its Trash mover's headers declare a namespace
// that clashes with a window function of the same name in the moc unit.
#include "QuarvelApplications/ApplicationRemovalError.h"
#include "QuarvelApplications/ApplicationRemovalPlan.h"
#include "QuarvelApplications/ApplicationRemovalPolicy.h"
#include "QuarvelSystem/ProcessHolder.h"
#include "QuarvelTrash/TrashMoveOutcome.h"
#include "UI/Applications/ApplicationsInventoryModel.h"

namespace quarvel {

// The removal flow of the applications page, owned by the window beside the
// inventory model: the page is rebuilt on every visit, while a reviewed
// plan, a running preparation or move and the recovery folder of an item
// that could not be put back must outlive it. Main thread only; every change
// is announced with changed().
//
//   Idle --prepare--> Preparing --plan--> In review --move--> Moving --> Idle
//
// The plan is dropped when the selection or the result changes or a
// reading starts, so that a plan is only ever confirmed for the selected
// installation and a reading started elsewhere never leaves the page locked.
class ApplicationRemovalState : public QObject {
  Q_OBJECT

 public:
  using Preparation =
      std::function<std::expected<ApplicationRemovalPlan, ApplicationRemovalFailure>(
          const InstalledApplication&, const ApplicationRemovalPolicy&)>;
  using Move = std::function<TrashMoveOutcome(const ApplicationRemovalPlan&)>;

  // Run on a worker thread; empty members take the production ones (the
  // move goes to the Trash of `trashFolder`, the folder of files/ and info/,
  // recorded in the move journal at `movesFolder`).
  struct Services {
    Preparation prepare;
    Move move;
    // The processes that run an installation, named below a refusal that
    // found it running.
    std::function<std::vector<ProcessHolder>(const InstalledApplication&)> holders;
  };

  ApplicationRemovalState(ApplicationsInventoryModel& model, std::string trashFolder,
                          std::string movesFolder, Services services = {},
                          QObject* parent = nullptr);

  const std::optional<ApplicationRemovalPlan>& removalPlan() const { return removalPlan_; }
  bool removing() const { return removing_; }
  const std::optional<QString>& removalNotice() const { return removalNotice_; }
  const std::optional<std::string>& recoveryURL() const { return recoveryURL_; }
  // Whether the notice reports a move that left the application in place.
  bool moveFailed() const { return moveFailed_; }
  // Whether the page must keep the list and the selection as they are.
  bool locked() const { return removing_ || removalPlan_.has_value(); }

  // Runs the pre-flight in the background; ignored while one runs. A plan
  // is kept only when the installation is still selected; a refusal
  // becomes the notice, in the language given.
  void prepare(const InstalledApplication& application, const ApplicationRemovalPolicy& policy,
               bool english);
  // Moves the reviewed plan in the background; ignored while busy.
  void move(const ApplicationRemovalPlan& plan, bool english);
  void clearPlan();
  void clearNotice();

 signals:
  void changed();

 private:
  void followModel();

  QPointer<ApplicationsInventoryModel> model_;
  Services services_;
  std::optional<ApplicationRemovalPlan> removalPlan_;
  bool removing_ = false;
  std::optional<QString> removalNotice_;
  std::optional<std::string> recoveryURL_;
  bool moveFailed_ = false;
  // What the model showed when last looked at.
  QUuid generation_;
  std::optional<std::string> selectedID_;
  bool reading_ = false;
};

}  // namespace quarvel
