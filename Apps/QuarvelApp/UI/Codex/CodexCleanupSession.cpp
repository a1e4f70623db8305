/*
 * Runs one project's clean-up as a state machine: choose a root, review it, let the user pick and
 * acknowledge, move the picks, show the outcomes. The begin and finish pairs only change state,
 * while startReview() and startMove() wrap them around work on the global thread pool and post the
 * result back to the application's thread. After construction each change goes through publish(),
 * which announces it. A generation id, renewed by select(), clear(), beginReview() and
 * beginMove(), ties a result to the step that asked for it, so a late one is dropped.
 */
#include "UI/Codex/CodexCleanupSession.h"
#include "UI/Pages/ProcessHoldersText.h"
#include "UI/Shell/AppNotifications.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <string_view>
#include <utility>

#include "Platform/SettingsPreferenceStore.h"
#include "Platform/UserLocations.h"
#include "QuarvelCodex/CodexCleanupCommand.h"
#include "QuarvelCodex/CodexProcessReferences.h"
#include "QuarvelCodex/CodexProjectCleanup.h"
#include "QuarvelSystem/PrivateFolder.h"
#include "QuarvelTrash/TrashMover.h"

namespace quarvel {
namespace {

QString text(bool english, const char* spanish, const char* inEnglish) {
  return QString::fromUtf8(english ? inEnglish : spanish);
}

// Paths compare as a file URL's path does: a trailing slash does not count.
std::string_view pathOf(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  // "/a/b//" becomes "/a/b", while "/" stays as it is because the loop stops at one character.
  return path;
}

// What the review and the batch read, resolved on the worker that runs them.
struct SystemSetup {
  // The steps build on each other: the temporary folder must be replaced before the places are
  // derived from the locations, and the runner is made from those places. The context keeps a
  // pointer to this object's own store, so a setup has to stay where it was built and outlive each
  // use of its context.
  SystemSetup(const Environment& environment, const std::string& home,
              const QString& preferenceFile)
      : store(preferenceFile) {
    const uid_t user = ::geteuid();
    // The private folder of the commands goes in the user's temporary
    // folder, as far as it has answered within its grace.
    PlatformLocations locations = PlatformLocations::mapped(home, environment);
    locations.temporary = UserLocations::of(environment).temporaryFolder();
    places = PrivateFolderPlaces::of(locations, environment, user);
    runner = CodexCleanupCommand::runner(CodexCommandSettings::standard(places));
    context.decisions = &store;
    // Captures copies and works the roots out when called, not when the setup is built.
    context.protectedRoots = [home, environment] {
      return CodexProjectCleanup::protectedRoots(home, environment);
    };
    context.processes = CodexProcessFiles::reader(user, ::getpid());
    // The Trash folder that holds files/ and info/.
    trash = locations.trash.substr(0, locations.trash.rfind('/'));
    movesFolder = locations.moveJournal();
  }

  SettingsPreferenceStore store;
  PrivateFolderPlaces places;
  CodexCommandRunner runner;
  CodexCleanupContext context;
  std::string trash;
  std::string movesFolder;  // the move journal every move is recorded in
};

}  // namespace

CodexCleanupSession::Services CodexCleanupSession::systemServices() {
  const UserLocations& user = UserLocations::current();
  return systemServices(user.environment, user.home.value_or(std::string()),
                        SettingsPreferenceStore::defaultFilePath());
}

// Both callables capture the environment, home and preference file by value, so they can run on a
// worker long after this call has returned. Each call builds its own SystemSetup, so a review and
// a later batch share no store or runner.
CodexCleanupSession::Services CodexCleanupSession::systemServices(Environment environment,
                                                                  std::string home,
                                                                  QString preferenceFile) {
  Services services;
  services.review = [=](const std::string& root) {
    const SystemSetup setup(environment, home, preferenceFile);
    // Each check first clears what checks killed mid-way left in /tmp.
    CodexCleanupCommand::removeLeftoverFolders(setup.places);
    return CodexProjectCleanup::review(root, setup.runner, setup.context);
  };
  services.batch = [=](const CodexCleanupPlan& plan, const Selection& selected,
                       const CodexInventoryCancellation& cancellation) {
    const SystemSetup setup(environment, home, preferenceFile);
    const TrashMover mover(setup.trash);
    return CodexProjectCleanup::batch(plan, selected, cancellation, setup.runner, setup.context,
                                      mover.itemMover(), setup.movesFolder);
  };
  return services;
}

CodexCleanupSession::CodexCleanupSession(std::optional<std::string> root,
                                         std::optional<CodexCleanupPlan> plan,
                                         std::vector<TrashMoveOutcome> outcomes, QObject* parent)
    : CodexCleanupSession(std::move(root), std::move(plan), std::move(outcomes), Services{},
                          parent) {}

// The starting phase follows from what is handed in, and a plan wins over outcomes, which win over
// a bare root. A plan given without a root supplies its own, since beginReview() and
// finishReview() need one. A session that starts with a plan counts as having one review behind
// it, hence revision 1.
CodexCleanupSession::CodexCleanupSession(std::optional<std::string> root,
                                         std::optional<CodexCleanupPlan> plan,
                                         std::vector<TrashMoveOutcome> outcomes, Services services,
                                         QObject* parent)
    : QObject(parent), services_(std::move(services)), generation_(Uuid::unique()) {
  if (!root && plan) root = plan->root;
  state_.root = std::move(root);
  state_.plan = std::move(plan);
  state_.outcomes = std::move(outcomes);
  if (state_.plan) {
    state_.phase = CodexCleanupPhase::reviewed;
    state_.reviewedAt = Clock::now();
    state_.revision = 1;
  } else if (!state_.outcomes.empty()) {
    state_.phase = CodexCleanupPhase::finished;
  } else if (state_.root) {
    state_.phase = CodexCleanupPhase::selected;
  }
  // An interrupted move in this project dealt with on the Trash page: the
  // review that named its folder reads the project again.
  connect(&AppNotifications::shared(), &AppNotifications::moveResolved, this,
          [this](const QString& stagingPath) {
            if (state_.plan && state_.plan->stranded.names(stagingPath.toStdString())) {
              reviewAgain();
            }
          });
}

// Does not wait for running work. The worker holds its own copies, and the posted completion finds
// the QPointer null and returns.
CodexCleanupSession::~CodexCleanupSession() = default;

bool CodexCleanupSession::busy() const {
  return state_.phase == CodexCleanupPhase::reviewing || state_.phase == CodexCleanupPhase::moving;
}

// Callers edit a copy of the state and hand it over whole, so listeners never see a half-made
// change. An equal state is dropped without a signal; otherwise the new state is in place before
// changed() goes out.
void CodexCleanupSession::publish(State next) {
  if (next == state_) return;
  state_ = std::move(next);
  emit changed();
}

// Takes the names unchecked; beginMove() compares them with the plan.
void CodexCleanupSession::setSelected(Selection selected) {
  State next = state_;
  next.selected = std::move(selected);
  publish(std::move(next));
}

void CodexCleanupSession::setAcknowledged(bool acknowledged) {
  State next = state_;
  next.acknowledged = acknowledged;
  publish(std::move(next));
}

void CodexCleanupSession::setOutcomes(std::vector<TrashMoveOutcome> outcomes) {
  State next = state_;
  next.outcomes = std::move(outcomes);
  publish(std::move(next));
}

void CodexCleanupSession::setError(QString error) {
  State next = state_;
  next.error = std::move(error);
  // The detail belonged to the previous error and would otherwise be shown under the new one.
  next.errorDetail.clear();
  publish(std::move(next));
}

void CodexCleanupSession::setPhase(CodexCleanupPhase phase) {
  State next = state_;
  next.phase = phase;
  publish(std::move(next));
}

// Renewing the generation makes a review or move still under way report to nobody. The revision is
// carried over so that it never falls back to a number already used.
void CodexCleanupSession::clear() {
  generation_ = Uuid::unique();
  State next;
  next.revision = state_.revision;
  publish(std::move(next));
}

void CodexCleanupSession::select(std::string root) {
  generation_ = Uuid::unique();
  State next;
  next.revision = state_.revision;
  next.root = std::move(root);
  next.phase = CodexCleanupPhase::selected;
  publish(std::move(next));
}

// Starts from an empty state, so the old plan, selection, acknowledgement, outcomes and error all
// go; only the root survives and the revision rises, from 1 to 2 for instance. Returns nothing,
// and changes nothing, without a root or while a review or move is running.
std::optional<Uuid> CodexCleanupSession::beginReview() {
  if (!state_.root || busy()) return std::nullopt;
  generation_ = Uuid::unique();
  State next;
  next.root = state_.root;
  next.revision = state_.revision + 1;
  next.phase = CodexCleanupPhase::reviewing;
  publish(std::move(next));
  return generation_;
}

// Accepts a result only if the generation, the root and the phase still match the review that was
// begun. A plan that comes back for a different root is turned into a failure rather than shown.
void CodexCleanupSession::finishReview(const Uuid& generation, const std::string& root,
                                       const ReviewResult& result, bool english,
                                       Clock::time_point now) {
  if (generation != generation_ || !state_.root || pathOf(*state_.root) != pathOf(root) ||
      state_.phase != CodexCleanupPhase::reviewing) {
    return;
  }
  State next = state_;
  next.reviewedAt = now;
  if (!result) {
    // An error of the runner itself is no refusal: it says only that the
    // project could not be verified.
    const CodexCleanupFailure failure = result.error().systemError != 0
                                            ? CodexCleanupFailure::verification
                                            : result.error().failure;
    next.error = QString::fromUtf8(message(failure, english));
    next.errorDetail = processHoldersText(result.error().holders, english);
    next.phase = CodexCleanupPhase::failed;
  } else if (pathOf(result->root) != pathOf(root)) {
    next.error = changedText(english);
    next.phase = CodexCleanupPhase::failed;
  } else {
    next.plan = *result;
    next.phase = CodexCleanupPhase::reviewed;
  }
  publish(std::move(next));
}

// Checks everything before touching the state, so a refusal leaves the review as it was. With
// items "a" and "b" in the plan, a selection of "a" and "c" is refused whole. On success the plan
// is dropped, so the same confirmation cannot start a second move and another one needs a new
// review.
std::optional<Uuid> CodexCleanupSession::beginMove() {
  if (state_.phase != CodexCleanupPhase::reviewed || !state_.plan || !state_.acknowledged ||
      state_.selected.empty()) {
    return std::nullopt;
  }
  const auto& items = state_.plan->items;
  const bool known = std::ranges::all_of(state_.selected, [&](const std::string& name) {
    return std::ranges::any_of(items,
                               [&](const TrashReviewItem& item) { return item.name == name; });
  });
  if (!known) return std::nullopt;
  generation_ = Uuid::unique();
  State next = state_;
  next.plan.reset();
  next.selected.clear();
  next.acknowledged = false;
  next.outcomes.clear();
  next.error.clear();
  next.errorDetail.clear();
  next.phase = CodexCleanupPhase::moving;
  publish(std::move(next));
  return generation_;
}

// A stopped move also ends as finished: the outcomes it did produce are kept, and the error text
// tells the user that it was stopped.
void CodexCleanupSession::finishMove(const Uuid& generation, std::vector<TrashMoveOutcome> outcomes,
                                     bool stopped, bool english) {
  if (generation != generation_ || state_.phase != CodexCleanupPhase::moving) return;
  State next = state_;
  next.outcomes = std::move(outcomes);
  if (stopped) next.error = stoppedText(english);
  next.phase = CodexCleanupPhase::finished;
  publish(std::move(next));
}

// Uses the language of the last startReview() call, because the notification that leads here
// carries none.
void CodexCleanupSession::reviewAgain() {
  if (busy() || !state_.root) return;
  startReview(lastEnglish_);
}

std::optional<Uuid> CodexCleanupSession::startReview(bool english) {
  lastEnglish_ = english;
  const auto generation = beginReview();
  if (!generation) return std::nullopt;
  if (!services_.review) services_.review = systemServices().review;
  QPointer<CodexCleanupSession> session(this);
  // The worker gets copies of the generation, root and service and never touches the session
  // itself. The QPointer is tested in the queued call, on the application's thread. reviewEnded()
  // is emitted even when finishReview() has discarded the result as outdated.
  QThreadPool::globalInstance()->start(
      [session, generation = *generation, root = *state_.root, review = services_.review, english] {
        ReviewResult result = review(root);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [session, generation, root, result = std::move(result), english] {
              if (!session) return;
              session->finishReview(generation, root, result, english, Clock::now());
              emit session->reviewEnded();
            },
            Qt::QueuedConnection);
      });
  return generation;
}

// Returns the flag through which the caller can stop the move, or null if beginMove() refuses. The
// flag is shared with the worker, so it stays valid whichever side finishes first.
std::shared_ptr<CodexInventoryCancellation> CodexCleanupSession::startMove(bool english) {
  if (!state_.plan) return nullptr;
  // beginMove() clears both, and the batch works on what the user confirmed.
  CodexCleanupPlan plan = *state_.plan;
  Selection selected = state_.selected;
  const auto generation = beginMove();
  if (!generation) return nullptr;
  if (!services_.batch) services_.batch = systemServices().batch;
  auto cancellation = std::make_shared<CodexInventoryCancellation>();
  QPointer<CodexCleanupSession> session(this);
  QThreadPool::globalInstance()->start([session, generation = *generation, plan = std::move(plan),
                                        selected = std::move(selected), cancellation,
                                        batch = services_.batch, english] {
    std::vector<TrashMoveOutcome> outcomes = batch(plan, selected, *cancellation);
    // Read after the batch returns, so a cancellation made at any time during it counts.
    const bool stopped = cancellation->isCancelled();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [session, generation, outcomes = std::move(outcomes), stopped, cancellation,
         english]() mutable {
          if (!session) return;
          // select() or clear() can abandon a running move and a newer one may have begun since;
          // the comparison keeps the older completion from dropping the newer move's flag.
          if (session->moveCancellation_ == cancellation) session->moveCancellation_.reset();
          session->finishMove(generation, std::move(outcomes), stopped, english);
          emit session->moveEnded();
        },
        Qt::QueuedConnection);
  });
  // The completion is queued, so when this is called on the application's thread it cannot run
  // before this assignment, even if the batch ends at once.
  moveCancellation_ = cancellation;
  return cancellation;
}

QString CodexCleanupSession::stoppedText(bool english) {
  return text(english,
              "Operación detenida. Los elementos pendientes siguen en el proyecto. Revisa de "
              "nuevo para continuar.",
              "Stopped. Pending items remain in the project. Review again to continue.");
}

QString CodexCleanupSession::changedText(bool english) {
  return text(english, "El proyecto cambió desde la revisión. Vuelve a revisarlo.",
              "The project changed since review. Review again.");
}

}  // namespace quarvel
