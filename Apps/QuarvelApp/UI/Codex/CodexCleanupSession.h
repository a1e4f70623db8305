#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuarvelCodex/CodexCleanupFailure.h"
#include "QuarvelCodex/CodexCleanupPlan.h"
#include "QuarvelCodex/CodexInventoryCancellation.h"
#include "QuarvelCore/Uuid.h"
#include "QuarvelSystem/PlatformLocations.h"
#include "QuarvelTrash/TrashMoveOutcome.h"
#include "UI/Codex/CodexCleanupPhase.h"

namespace quarvel {

// One project on its way through the clean-up: the folder chosen, its
// review, the plan with the user's selection and confirmation, the move and
// its outcomes, or a failure text. Main thread only.
//
//   any                                   clear()         -> choosing
//   any                                   select(root)    -> selected
//   selected/reviewed/finished/failed     beginReview()   -> reviewing
//   reviewing                             finishReview()  -> reviewed or failed
//   reviewed, confirmed, valid selection  beginMove()     -> moving
//   moving                                finishMove()    -> finished
//
// Every clear, select and begin takes a new generation, so the result of
// work begun before it is dropped when it lands: the session never stops
// work, it only stops listening. Every change of a published field is
// announced with changed().
class CodexCleanupSession : public QObject {
  Q_OBJECT

 public:
  using Clock = std::chrono::system_clock;
  using Selection = std::set<std::string, std::less<>>;
  using ReviewResult = CodexCleanupResult<CodexCleanupPlan>;

  // The blocking work, run on worker threads: the review of a project, and
  // the batch that moves the selected folders of a plan to the Trash,
  // polling the stop flag before each.
  using Review = std::function<ReviewResult(const std::string& root)>;
  using Batch = std::function<std::vector<TrashMoveOutcome>(
      const CodexCleanupPlan& plan, const Selection& selected,
      const CodexInventoryCancellation& cancellation)>;
  struct Services {
    Review review;
    Batch batch;
  };
  // This user's Git runner, decisions file, protected roots, process table
  // and Trash, resolved when the work runs.
  static Services systemServices();
  // The same for the given environment, home folder and preference file.
  static Services systemServices(Environment environment, std::string home, QString preferenceFile);

  // A plan starts reviewed (dated now, revision 1); otherwise outcomes start
  // finished; otherwise a root starts selected; otherwise choosing. A root
  // missing beside a plan is the plan's. A service not given is the
  // system's.
  explicit CodexCleanupSession(std::optional<std::string> root = std::nullopt,
                               std::optional<CodexCleanupPlan> plan = std::nullopt,
                               std::vector<TrashMoveOutcome> outcomes = {},
                               QObject* parent = nullptr);
  CodexCleanupSession(std::optional<std::string> root, std::optional<CodexCleanupPlan> plan,
                      std::vector<TrashMoveOutcome> outcomes, Services services,
                      QObject* parent = nullptr);
  ~CodexCleanupSession() override;

  // Published.
  const std::optional<std::string>& root() const { return state_.root; }
  CodexCleanupPhase phase() const { return state_.phase; }
  const std::optional<CodexCleanupPlan>& plan() const { return state_.plan; }
  const Selection& selected() const { return state_.selected; }
  bool acknowledged() const { return state_.acknowledged; }
  const std::vector<TrashMoveOutcome>& outcomes() const { return state_.outcomes; }
  const QString& error() const { return state_.error; }  // empty when none
  // The line below a review's in-use refusal that names the processes found.
  const QString& errorDetail() const { return state_.errorDetail; }
  const std::optional<Clock::time_point>& reviewedAt() const { return state_.reviewedAt; }
  int revision() const { return state_.revision; }  // reviews begun

  // Not published: which piece of work the session listens to.
  const Uuid& generation() const { return generation_; }
  // A review or a move is running.
  bool busy() const;

  // What the page writes directly: the ticks, the confirmation, and after a
  // move its outcomes, notice and phase.
  void setSelected(Selection selected);
  void setAcknowledged(bool acknowledged);
  void setOutcomes(std::vector<TrashMoveOutcome> outcomes);
  void setError(QString error);
  void setPhase(CodexCleanupPhase phase);

  // Back to choosing; the revision count stays. Allowed while busy.
  void clear();
  // A new project, not yet reviewed. Allowed while busy.
  void select(std::string root);

  // Refused (no value, nothing changed) without a root or while busy.
  std::optional<Uuid> beginReview();
  // Applies a review's result, unless it is not the review the session
  // waits for: another generation, another root, or no longer reviewing.
  // Errors that are no clean-up refusal show the verification text.
  void finishReview(const Uuid& generation, const std::string& root, const ReviewResult& result,
                    bool english, Clock::time_point now);

  // Refused unless reviewed, confirmed, and the selection is non-empty and
  // names only folders of the plan. Clears the plan and the selection, so
  // the caller copies them first.
  std::optional<Uuid> beginMove();
  // Shows a move's outcomes, with the stop notice when it was stopped,
  // unless the session has moved on since beginMove().
  void finishMove(const Uuid& generation, std::vector<TrashMoveOutcome> outcomes, bool stopped,
                  bool english);

  // beginReview(), then the review on a worker thread, landing through
  // finishReview(). The generation, or no value when refused.
  std::optional<Uuid> startReview(bool english);
  // The last review again, in the language it was asked in: its project
  // changed on the Trash page. Nothing while busy or without a project.
  void reviewAgain();
  // beginMove() with copies of the plan and selection, then the batch on a
  // worker thread, landing through finishMove(). The move's stop flag, or
  // null when refused.
  std::shared_ptr<CodexInventoryCancellation> startMove(bool english);
  // The stop flag of the move still running, null when none runs. Kept here
  // because the session outlives the page: a page shown again mid-move can
  // still stop it.
  const std::shared_ptr<CodexInventoryCancellation>& moveCancellation() const {
    return moveCancellation_;
  }

  static QString stoppedText(bool english);
  static QString changedText(bool english);

 signals:
  void changed();
  // A started review's or move's result arrived, applied or dropped.
  void reviewEnded();
  void moveEnded();

 private:
  struct State {
    std::optional<std::string> root;
    CodexCleanupPhase phase = CodexCleanupPhase::choosing;
    std::optional<CodexCleanupPlan> plan;
    Selection selected;
    bool acknowledged = false;
    std::vector<TrashMoveOutcome> outcomes;
    QString error;
    QString errorDetail;  // below the error: the processes an in-use refusal names
    std::optional<Clock::time_point> reviewedAt;
    int revision = 0;

    bool operator==(const State&) const = default;
  };
  void publish(State next);

  Services services_;
  State state_;
  Uuid generation_;
  bool lastEnglish_ = true;  // the language of the last review asked for
  std::shared_ptr<CodexInventoryCancellation> moveCancellation_;
};

}  // namespace quarvel
