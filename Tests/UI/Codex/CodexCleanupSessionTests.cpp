/*
 * Tests the session that takes a project through review, confirmation and the move of its folders
 * to the Trash. A table first drives the begin and finish calls by hand, with no worker involved,
 * to pin down which steps are accepted and which late results are dropped. Further tests start
 * real background work over fakes held on a promise, so the moment a result lands is under
 * control. The last ones run the system services on a Git project in a temporary home. The
 * generation ties these together: work carries the one it began with, and a result whose
 * generation has passed must change nothing.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "QuarvelCodex/CodexProjectDecisionPolicy.h"
#include "QuarvelCodex/ReviewedProject.h"
#include "QuarvelTrash/TrashReviewItem.h"
#include "Support/TemporaryFolder.h"
#include "UI/Codex/CodexCleanupSession.h"
#include "UI/Shell/AppNotifications.h"
#include "Support/UnguardedScope.h"

namespace quarvel {

// Lets GoogleTest print a phase by name. It stands outside the unnamed namespace because the
// lookup by argument type searches quarvel but not the unnamed namespace inside it. The names are
// indexed by the enumerator's value, so they have to follow the order of the enum.
static void PrintTo(CodexCleanupPhase phase, std::ostream* out) {
  constexpr const char* names[] = {"choosing", "selected", "reviewing", "reviewed",
                                   "moving",   "finished", "failed"};
  *out << names[static_cast<int>(phase)];
}

namespace {

using Phase = CodexCleanupPhase;
using Selection = CodexCleanupSession::Selection;
using Clock = CodexCleanupSession::Clock;

// Plain strings for the table and the fakes; no such folders are created.
const std::string project = "/home/ana/dev/app";
const std::string other = "/home/ana/dev/other";
// A fixed moment handed to finishReview, so the table can tell a date given by a landing review
// from one the session took from the clock itself.
const Clock::time_point finishedAt = Clock::time_point(std::chrono::seconds(1'800'000'000));

// Builds an equal plan on each call for the same root, which lets a test compare a plan that went
// through the session with a new one.
CodexCleanupPlan planOf(const std::string& root) {
  CodexCleanupPlan plan;
  plan.root = root;
  plan.identity = {42, 7};
  for (const char* name : {".build", "node_modules"}) {
    plan.items.emplace_back();
    plan.items.back().name = name;
    plan.items.back().isDirectory = true;
  }
  plan.blocked = {};
  return plan;
}

const TrashMoveOutcome movedBuild{".build", true, std::nullopt, std::nullopt};

// Everything the session publishes, and its generation, at one moment.
struct Seen {
  std::optional<std::string> root;
  Phase phase;
  // Whether there is a plan, not what it holds.
  bool plan;
  Selection selected;
  bool acknowledged;
  std::vector<TrashMoveOutcome> outcomes;
  QString error;
  std::optional<Clock::time_point> reviewedAt;
  int revision;
  // Part of the comparison, so a refused call may not even start a new generation.
  Uuid generation;

  bool operator==(const Seen&) const = default;

  // Copies the values out, so later changes to the session do not reach a snapshot taken before
  // them.
  static Seen of(const CodexCleanupSession& s) {
    return {s.root(),     s.phase(), s.plan().has_value(), s.selected(), s.acknowledged(),
            s.outcomes(), s.error(), s.reviewedAt(),       s.revision(), s.generation()};
  }
};

// Drives one session through the page's calls, keeping what the last begin
// returned and what the session looked like before the last step.
struct Driver {
  CodexCleanupSession session;
  std::optional<Uuid> review;
  std::optional<Uuid> move;
  std::optional<bool> accepted;  // of the last begin
  // Reads the session, so it has to be declared after it: members are initialised in the order of
  // their declaration.
  Seen before = Seen::of(session);

  explicit Driver(std::optional<std::string> root = std::nullopt,
                  std::optional<CodexCleanupPlan> plan = std::nullopt,
                  std::vector<TrashMoveOutcome> outcomes = {})
      : session(std::move(root), std::move(plan), std::move(outcomes),
                CodexCleanupSession::Services{}) {}

  void mark() { before = Seen::of(session); }
  // The snapshot is taken just before the call, so after two calls in a row it shows the state
  // between them, and the refusal of the second can be checked alone.
  void beginReview() {
    mark();
    review = session.beginReview();
    accepted = review.has_value();
  }
  // Needs a review generation from an accepted beginReview, or one the case has put there itself.
  void finish(const CodexCleanupSession::ReviewResult& result, const std::string& root = project,
              bool english = true) {
    mark();
    session.finishReview(*review, root, result, english, finishedAt);
  }
  // Goes through a whole successful review and leaves a plan with nothing selected or acknowledged
  // yet.
  void reviewed(const std::string& root = project) {
    session.select(root);
    beginReview();
    finish(planOf(root), root);
  }
  // Sets both halves of what beginMove asks for: a selection and the acknowledgement.
  void confirm(Selection names) {
    session.setSelected(std::move(names));
    session.setAcknowledged(true);
  }
  void beginMove() {
    mark();
    move = session.beginMove();
    accepted = move.has_value();
  }
};

// The defaults describe an empty session, so a row names just what differs from that. Designated
// initialisers must keep the order of these fields.
struct Expected {
  Phase phase;
  std::optional<std::string> root = std::nullopt;
  bool plan = false;
  Selection selected = {};
  bool acknowledged = false;
  int revision = 0;
  bool reviewedAt = false;
  QString error = {};
  std::size_t outcomes = 0;
  std::optional<bool> accepted = std::nullopt;  // of the last begin, when checked
  bool unchanged = false;  // the last step changed nothing, generation included
};

const QString verificationEnglish =
    QString::fromUtf8(message(CodexCleanupFailure::verification, true));
const QString verificationSpanish =
    QString::fromUtf8(message(CodexCleanupFailure::verification, false));

// A session is a QObject and can be neither copied nor moved, so each driver lives on the heap and
// is passed on by pointer.
std::unique_ptr<Driver> empty() {
  return std::make_unique<Driver>();
}
std::unique_ptr<Driver> chosen() {
  return std::make_unique<Driver>(project);
}

// Each row builds a driver, runs its steps and compares the session with the expected values. The
// revision counts reviews when they begin, not when they land, which is why rows with a dropped
// review still expect 1.
TEST(CodexCleanupSession, TransitionsAndRefusals) {
  const struct {
    const char* name;
    std::function<std::unique_ptr<Driver>()> start;
    std::function<void(Driver&)> steps;
    Expected expected;
  } cases[] = {
      // Where a session starts.
      {"empty", empty, [](Driver&) {}, {.phase = Phase::choosing}},
      {"a plan alone gives its root and counts as one review",
       [] { return std::make_unique<Driver>(std::nullopt, planOf(project)); },
       [](Driver&) {},
       {.phase = Phase::reviewed,
        .root = project,
        .plan = true,
        .revision = 1,
        .reviewedAt = true}},
      {"outcomes alone",
       [] { return std::make_unique<Driver>(std::nullopt, std::nullopt, std::vector{movedBuild}); },
       [](Driver&) {},
       {.phase = Phase::finished, .outcomes = 1}},
      {"a plan wins over outcomes, and a given root over the plan's",
       [] { return std::make_unique<Driver>(other, planOf(project), std::vector{movedBuild}); },
       [](Driver&) {},
       {.phase = Phase::reviewed,
        .root = other,
        .plan = true,
        .revision = 1,
        .reviewedAt = true,
        .outcomes = 1}},
      {"a root alone", chosen, [](Driver&) {}, {.phase = Phase::selected, .root = project}},

      // Reviews.
      {"no review without a root",
       empty,
       [](Driver& d) { d.beginReview(); },
       {.phase = Phase::choosing, .accepted = false, .unchanged = true}},
      {"a review shows its plan",
       empty,
       [](Driver& d) { d.reviewed(); },
       {.phase = Phase::reviewed,
        .root = project,
        .plan = true,
        .revision = 1,
        .reviewedAt = true}},
      {"no second review while one runs",
       chosen,
       [](Driver& d) {
         // The first call is accepted and raises the revision to 1. The second is refused and must
         // leave both the revision and the running generation alone, or the first result could no
         // longer land.
         d.beginReview();
         d.beginReview();
       },
       {.phase = Phase::reviewing,
        .root = project,
        .revision = 1,
        .accepted = false,
        .unchanged = true}},
      {"no review while a move runs",
       empty,
       [](Driver& d) {
         d.reviewed();
         d.confirm({".build"});
         d.beginMove();
         d.beginReview();
       },
       {.phase = Phase::moving,
        .root = project,
        .revision = 1,
        .reviewedAt = true,
        .accepted = false,
        .unchanged = true}},
      {"a review that lands after select() of another project is dropped",
       chosen,
       [](Driver& d) {
         // finish() takes its snapshot after the select, so the row checks that the late result
         // alone changes nothing.
         d.beginReview();
         d.session.select(other);
         d.finish(planOf(project));
       },
       {.phase = Phase::selected, .root = other, .revision = 1, .unchanged = true}},
      {"a review that lands after clear() is dropped, the same folder under review again",
       chosen,
       [](Driver& d) {
         d.beginReview();
         // Root and phase fit the new review exactly, so the old generation is all that tells the
         // late result apart. The second begin has already counted, hence revision 2.
         const Uuid stale = *d.review;
         d.session.clear();
         d.session.select(project);
         d.beginReview();
         d.review = stale;
         d.finish(planOf(project));
       },
       {.phase = Phase::reviewing, .root = project, .revision = 2, .unchanged = true}},
      {"a review of another root is dropped",
       chosen,
       [](Driver& d) {
         // Here the generation is the current one and the root alone is wrong. The review goes on
         // running, still open for its own result.
         d.beginReview();
         d.finish(planOf(other), other);
       },
       {.phase = Phase::reviewing, .root = project, .revision = 1, .unchanged = true}},
      {"a review that lands after the phase moved on is dropped",
       chosen,
       [](Driver& d) {
         d.beginReview();
         // Generation and root both fit; the phase is the one thing that no longer does.
         d.session.setPhase(Phase::selected);
         d.finish(planOf(project));
       },
       {.phase = Phase::selected, .root = project, .revision = 1, .unchanged = true}},
      {"a trailing slash names the same root",
       chosen,
       [](Driver& d) {
         d.beginReview();
         d.finish(planOf(project), project + "/");
       },
       {.phase = Phase::reviewed,
        .root = project,
        .plan = true,
        .revision = 1,
        .reviewedAt = true}},
      {"a refusal shows its own text",
       chosen,
       [](Driver& d) {
         // A refusal is a finished review too: it gets a date, and its text comes in the language
         // passed to finishReview, here Spanish.
         d.beginReview();
         d.finish(refuse(CodexCleanupFailure::kept), project, false);
       },
       {.phase = Phase::failed,
        .root = project,
        .revision = 1,
        .reviewedAt = true,
        .error = QString::fromUtf8(message(CodexCleanupFailure::kept, false))}},
      {"a runner error shows the verification text, in English",
       chosen,
       [](Driver& d) {
         d.beginReview();
         d.finish(std::unexpected(CodexCleanupError::system(ENOENT)), project, true);
       },
       {.phase = Phase::failed,
        .root = project,
        .revision = 1,
        .reviewedAt = true,
        .error = verificationEnglish}},
      {"a runner error shows the verification text, in Spanish",
       chosen,
       [](Driver& d) {
         d.beginReview();
         // The error carries a system error number beside the failure active. The number decides:
         // the text is the one for verification, not the one for active.
         d.finish(std::unexpected(CodexCleanupError{CodexCleanupFailure::active, EMFILE, {}}),
                  project, false);
       },
       {.phase = Phase::failed,
        .root = project,
        .revision = 1,
        .reviewedAt = true,
        .error = verificationSpanish}},
      {"a plan of another folder is a change",
       chosen,
       [](Driver& d) {
         // The root passed along fits, so the result is not dropped as in the row for another
         // root. The plan itself names a different folder, and that ends in a failure the user can
         // see.
         d.beginReview();
         d.finish(planOf(other), project, false);
       },
       {.phase = Phase::failed,
        .root = project,
        .revision = 1,
        .reviewedAt = true,
        .error = "El proyecto cambió desde la revisión. Vuelve a revisarlo."}},
      {"a review begun again starts afresh and counts",
       empty,
       [](Driver& d) {
         // The plan, selection, acknowledgement, error and date of the first review all have to go
         // once the second begins; the revision goes from 1 to 2.
         d.reviewed();
         d.confirm({".build"});
         d.session.setError("x");
         d.beginReview();
       },
       {.phase = Phase::reviewing, .root = project, .revision = 2, .accepted = true}},
      {"a failed review may be retried",
       chosen,
       [](Driver& d) {
         d.beginReview();
         d.finish(refuse(CodexCleanupFailure::active));
         d.beginReview();
       },
       {.phase = Phase::reviewing, .root = project, .revision = 2, .accepted = true}},

      // Moves.
      {"no move unconfirmed",
       empty,
       [](Driver& d) {
         d.reviewed();
         // The selection is valid, so the missing acknowledgement is the sole reason for the
         // refusal.
         d.session.setSelected({".build"});
         d.beginMove();
       },
       {.phase = Phase::reviewed,
        .root = project,
        .plan = true,
        .selected = {".build"},
        .revision = 1,
        .reviewedAt = true,
        .accepted = false,
        .unchanged = true}},
      {"no move without a selection",
       empty,
       [](Driver& d) {
         d.reviewed();
         d.confirm({});
         d.beginMove();
       },
       {.phase = Phase::reviewed,
        .root = project,
        .plan = true,
        .acknowledged = true,
        .revision = 1,
        .reviewedAt = true,
        .accepted = false,
        .unchanged = true}},
      {"no move of a folder the plan lacks",
       empty,
       [](Driver& d) {
         d.reviewed();
         // One unknown name refuses the whole move; .build is not moved on its own, and the
         // selection stays as it was.
         d.confirm({".build", "vendor"});
         d.beginMove();
       },
       {.phase = Phase::reviewed,
        .root = project,
        .plan = true,
        .selected = {".build", "vendor"},
        .acknowledged = true,
        .revision = 1,
        .reviewedAt = true,
        .accepted = false,
        .unchanged = true}},
      {"no move once the phase moved on",
       empty,
       [](Driver& d) {
         d.reviewed();
         d.confirm({".build"});
         // Plan, selection and acknowledgement are all in place, which shows that beginMove also
         // looks at the phase.
         d.session.setPhase(Phase::finished);
         d.beginMove();
       },
       {.phase = Phase::finished,
        .root = project,
        .plan = true,
        .selected = {".build"},
        .acknowledged = true,
        .revision = 1,
        .reviewedAt = true,
        .accepted = false,
        .unchanged = true}},
      {"a move keeps root, date and revision and drops the rest",
       empty,
       [](Driver& d) {
         d.reviewed();
         d.confirm({".build", "node_modules"});
         // Leftovers of an earlier round, planted to show that beginMove clears them along with
         // the plan and the confirmation.
         d.session.setOutcomes({movedBuild});
         d.session.setError("x");
         d.beginMove();
       },
       {.phase = Phase::moving,
        .root = project,
        .revision = 1,
        .reviewedAt = true,
        .accepted = true}},
      {"a move's outcomes are shown",
       empty,
       [](Driver& d) {
         d.reviewed();
         d.confirm({".build"});
         d.beginMove();
         d.session.finishMove(*d.move, {movedBuild}, false, true);
       },
       {.phase = Phase::finished,
        .root = project,
        .revision = 1,
        .reviewedAt = true,
        .outcomes = 1}},
      {"a stopped move says so",
       empty,
       [](Driver& d) {
         d.reviewed();
         d.confirm({".build", "node_modules"});
         d.beginMove();
         // Two folders were confirmed and one outcome came back. A stopped move still ends as
         // finished, not failed, with the stop told in the error text.
         d.session.finishMove(*d.move, {movedBuild}, true, false);
       },
       {.phase = Phase::finished,
        .root = project,
        .revision = 1,
        .reviewedAt = true,
        .error = "Operación detenida. Los elementos pendientes siguen en el proyecto. Revisa "
                 "de nuevo para continuar.",
        .outcomes = 1}},
      {"a move that lands after clear() is dropped",
       empty,
       [](Driver& d) {
         d.reviewed();
         d.confirm({".build"});
         d.beginMove();
         d.session.clear();
         // finishMove has no wrapper in the driver, so the snapshot is taken by hand; otherwise it
         // would date from before beginMove.
         d.mark();
         d.session.finishMove(*d.move, {movedBuild}, false, true);
       },
       {.phase = Phase::choosing, .revision = 1, .unchanged = true}},
      {"clear() keeps the count of reviews",
       empty,
       [](Driver& d) {
         d.reviewed();
         d.reviewed(other);
         d.session.clear();
       },
       {.phase = Phase::choosing, .revision = 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto driver = c.start();
    c.steps(*driver);
    const CodexCleanupSession& s = driver->session;
    const Expected& e = c.expected;
    EXPECT_EQ(s.phase(), e.phase);
    // Busy has to agree with the phase in each row, so no row states it separately.
    EXPECT_EQ(s.busy(), e.phase == Phase::reviewing || e.phase == Phase::moving);
    EXPECT_EQ(s.root(), e.root);
    EXPECT_EQ(s.plan().has_value(), e.plan);
    // Even the row whose session root is the other project was given a plan of this one.
    if (s.plan()) {
      EXPECT_EQ(s.plan()->root, project);
    }
    EXPECT_EQ(s.selected(), e.selected);
    EXPECT_EQ(s.acknowledged(), e.acknowledged);
    EXPECT_EQ(s.revision(), e.revision);
    EXPECT_EQ(s.reviewedAt().has_value(), e.reviewedAt);
    // A review is dated when it lands; a session made with a plan, when made.
    if (s.reviewedAt() && *s.reviewedAt() != finishedAt) {
      EXPECT_LT(Clock::now() - *s.reviewedAt(), std::chrono::minutes(1));
    }
    EXPECT_EQ(s.error().toStdString(), e.error.toStdString());
    EXPECT_EQ(s.outcomes().size(), e.outcomes);
    if (e.accepted) {
      EXPECT_EQ(driver->accepted, e.accepted);
    }
    if (e.unchanged) {
      EXPECT_TRUE(Seen::of(s) == driver->before);
    }
  }
}

TEST(CodexCleanupSession, ClearAndSelectAlwaysStartAFreshGeneration) {
  CodexCleanupSession session(project, std::nullopt, {}, CodexCleanupSession::Services{});
  QSignalSpy changed(&session, &CodexCleanupSession::changed);
  const Uuid first = session.generation();
  session.clear();
  const Uuid second = session.generation();
  // The generation changes again although no signal is sent, so work begun between the two calls
  // would still be dropped.
  session.clear();  // nothing published changes
  EXPECT_NE(first, second);
  EXPECT_NE(session.generation(), second);
  // The first clear() took the root away and was announced; the second found nothing to change.
  EXPECT_EQ(changed.count(), 1);
  session.select(project);
  // Selecting the same root a second time publishes nothing new, so of these two calls one is
  // announced.
  session.select(project);
  EXPECT_EQ(changed.count(), 2);
  session.setAcknowledged(false);
  EXPECT_EQ(changed.count(), 2);
}

// Fakes that record the thread they ran on and can be held until released.
struct HeldWork {
  // Kept by shared pointer in the tests, so a worker's copy of the service holds it alive. The
  // future is taken from the promise and must be declared after it; the pointer is atomic because
  // a worker writes it and the main thread reads it.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<QThread*> ranOn = nullptr;
};

TEST(CodexCleanupSession, WorkRunsOnWorkersAndLandsOnTheMainThread) {
  auto review = std::make_shared<HeldWork>();
  auto batch = std::make_shared<HeldWork>();
  std::promise<std::pair<CodexCleanupPlan, Selection>> handed;
  CodexCleanupSession::Services services;
  services.review = [review](const std::string& root) -> CodexCleanupSession::ReviewResult {
    review->ranOn = QThread::currentThread();
    // Holds the review open while the main thread checks that a second start is refused.
    review->released.wait();
    return planOf(root);
  };
  services.batch = [batch, &handed](const CodexCleanupPlan& plan, const Selection& selected,
                                    const CodexInventoryCancellation& cancellation) {
    batch->ranOn = QThread::currentThread();
    handed.set_value({plan, selected});
    batch->released.wait();
    std::vector<TrashMoveOutcome> outcomes{movedBuild};
    // Read after the hold, so a cancel made before the release is certain to be seen and the
    // second folder is left out.
    if (!cancellation.isCancelled()) outcomes.push_back({"node_modules", true, {}, {}});
    return outcomes;
  };
  CodexCleanupSession session(std::nullopt, std::nullopt, {}, services);
  std::vector<QThread*> landedOn;
  // Connected without a receiver object, the lambda runs on whichever thread emits the signal, so
  // it records where the session really changed.
  QObject::connect(&session, &CodexCleanupSession::changed,
                   [&] { landedOn.push_back(QThread::currentThread()); });
  QSignalSpy reviewEnded(&session, &CodexCleanupSession::reviewEnded);
  QSignalSpy moveEnded(&session, &CodexCleanupSession::moveEnded);

  // Refused without a root, and while busy.
  EXPECT_FALSE(session.startReview(true));
  session.select(project);
  ASSERT_TRUE(session.startReview(true));
  EXPECT_FALSE(session.startReview(true));
  EXPECT_EQ(session.revision(), 1);
  review->release.set_value();
  // The result lands on the main thread, which is busy until this wait runs its event loop. The
  // signal therefore cannot slip by before the wait begins.
  ASSERT_TRUE(reviewEnded.wait(10'000));
  EXPECT_EQ(session.phase(), Phase::reviewed);
  ASSERT_TRUE(session.plan());
  EXPECT_NE(review->ranOn.load(), QCoreApplication::instance()->thread());

  // The batch gets what the user confirmed, though the session drops it.
  EXPECT_EQ(session.startMove(true), nullptr);  // not yet confirmed
  session.setSelected({".build", "node_modules"});
  session.setAcknowledged(true);
  // Returns the handle that stops the batch, or null when the move is refused.
  const auto stop = session.startMove(true);
  ASSERT_NE(stop, nullptr);
  EXPECT_FALSE(session.plan());
  EXPECT_TRUE(session.busy());
  // Blocks until the worker has entered the batch, so the cancel below reaches a move already
  // running and not one yet to start.
  const auto [plan, selected] = handed.get_future().get();
  EXPECT_EQ(plan, planOf(project));
  EXPECT_EQ(selected, (Selection{".build", "node_modules"}));
  stop->cancel();
  batch->release.set_value();
  ASSERT_TRUE(moveEnded.wait(10'000));
  EXPECT_EQ(session.phase(), Phase::finished);
  EXPECT_EQ(session.outcomes(), std::vector{movedBuild});
  EXPECT_EQ(session.error(), CodexCleanupSession::stoppedText(true));
  EXPECT_NE(batch->ranOn.load(), QCoreApplication::instance()->thread());
  // Covers each change published since the connection, those of the late results included.
  for (QThread* thread : landedOn) EXPECT_EQ(thread, QCoreApplication::instance()->thread());
}

TEST(CodexCleanupSession, AReviewOfAProjectLeftBehindIsDropped) {
  auto review = std::make_shared<HeldWork>();
  CodexCleanupSession::Services services;
  services.review = [review](const std::string& root) -> CodexCleanupSession::ReviewResult {
    review->released.wait();
    return planOf(root);
  };
  CodexCleanupSession session(project, std::nullopt, {}, services);
  QSignalSpy reviewEnded(&session, &CodexCleanupSession::reviewEnded);
  ASSERT_TRUE(session.startReview(false));
  // The review is still held, so the project changes while its result is on the way.
  session.select(other);
  review->release.set_value();
  // The end of the work is announced even when its result is dropped, so a page waiting for it is
  // not left waiting.
  ASSERT_TRUE(reviewEnded.wait(10'000));
  EXPECT_EQ(session.phase(), Phase::selected);
  EXPECT_EQ(session.root(), other);
  EXPECT_FALSE(session.plan());
}

// Once the Trash page deals with an interrupted move of this project, the
// session reads the project again; a move elsewhere leaves it alone. Each
// session watches for itself: the modules page holds one of its own.
TEST(CodexCleanupSession, AResolvedMoveItsReviewNamedReadsTheProjectAgain) {
  // Raised on a worker and read on the main thread, hence atomic.
  std::atomic<int> reviews = 0;
  CodexCleanupSession::Services services;
  services.review = [&](const std::string& root) -> CodexCleanupSession::ReviewResult {
    ++reviews;
    return planOf(root);
  };
  CodexCleanupPlan plan = planOf(project);
  // The constructor takes this plan as a review already done, so the session knows the folder of
  // the interrupted move from the start.
  plan.stranded.recoveryFolders = {project + "/.Quarvel-Trash-1"};
  CodexCleanupSession session(project, plan, {}, services);
  QSignalSpy reviewEnded(&session, &CodexCleanupSession::reviewEnded);

  AppNotifications::shared().postMoveResolved(QString::fromStdString(other + "/.Quarvel-Trash-2"));
  // Gives a review started by mistake the chance to show before the counts are checked.
  QCoreApplication::processEvents();
  EXPECT_EQ(reviews, 0);
  EXPECT_EQ(session.phase(), Phase::reviewed);

  AppNotifications::shared().postMoveResolved(QString::fromStdString(project + "/.Quarvel-Trash-1"));
  // Nothing here calls startReview; the notification alone has to set the review going.
  ASSERT_TRUE(reviewEnded.wait(60'000));
  EXPECT_EQ(reviews, 1);
  EXPECT_EQ(session.phase(), Phase::reviewed);
  ASSERT_TRUE(session.plan());
  // The fake returns a plan with nothing stranded, so this shows that the new plan has replaced
  // the one that named the folder.
  EXPECT_FALSE(session.plan()->stranded.blocks());
}

// A committed project made with the real Git in a home of its own (the
// project's tree), and a session over the real engines for that home.
struct RealProject {
  // Reviewed, with `selected` chosen and acknowledged; false when the review failed.
  bool reviewed(CodexCleanupSession& session, CodexCleanupSession::Selection selected) const {
    QSignalSpy reviewEnded(&session, &CodexCleanupSession::reviewEnded);
    session.select(root);
    // A refused start returns at once, since no signal would follow. The long limit leaves room
    // for the real processes behind a review.
    if (!session.startReview(true) || !reviewEnded.wait(60'000)) return false;
    if (session.phase() != Phase::reviewed) return false;
    session.setSelected(std::move(selected));
    session.setAcknowledged(true);
    return true;
  }

  // The order matters: home and root refer into the repository, and the session is built from
  // both. In reverse, the session is destroyed before the folders its engines work on.
  testing::ReviewedProject repository;
  const testing::TemporaryFolder& home = repository.tree;
  const std::string& root = repository.root;
  // The environment handed over holds just HOME and TMPDIR, both inside temporary folders, so the
  // Trash and the settings used are those of the test and not of the person running it.
  CodexCleanupSession session{
      std::nullopt, std::nullopt, {},
      CodexCleanupSession::systemServices(
          Environment{{"HOME", home.path()}, {"TMPDIR", repository.parent.path()}}, home.path(),
          QString::fromStdString(home / ".config/Quarvel/Quarvel.conf"))};
};

// The session's mover records every move in the move journal of the home
// it was given: a journal folder others may write stops the move.
TEST(CodexCleanupSession, AMoveItsJournalCannotRecordMovesNothing) {
  RealProject project;
  // Mode 0777 lets others write to the journal folder. It exists before the review, which must
  // succeed all the same: the journal matters only to the move.
  project.home.folder(".local/share/Quarvel/Moves", 0777);
  CodexCleanupSession& session = project.session;
  QSignalSpy moveEnded(&session, &CodexCleanupSession::moveEnded);
  ASSERT_TRUE(project.reviewed(session, {"node_modules"})) << session.error().toStdString();
  // The move is accepted, and the trouble with the journal appears later, as the outcome of the
  // folder.
  ASSERT_NE(session.startMove(true), nullptr);
  ASSERT_TRUE(moveEnded.wait(60'000));
  ASSERT_EQ(session.outcomes().size(), 1u);
  EXPECT_FALSE(session.outcomes()[0].moved);
  EXPECT_EQ(session.outcomes()[0].cacheFailure, CacheCleanupError::journal);
  const testing::UnguardedScope check("test check");
  EXPECT_TRUE(std::filesystem::exists(project.root + "/node_modules/left/index.js"));
  // A move that stops this early must not leave a recovery folder in the project either.
  for (const auto& entry : std::filesystem::directory_iterator(project.root)) {
    EXPECT_FALSE(entry.path().filename().native().starts_with(".Quarvel-Trash-"));
  }
}

// The whole road on a real Git project, with the real runner, process table,
// decisions file and Trash of a temporary home.
TEST(CodexCleanupSession, ReviewsAndMovesARealProjectToTheTrash) {
  RealProject project;
  CodexCleanupSession& session = project.session;
  const testing::TemporaryFolder& home = project.home;
  const std::string& root = project.root;
  QSignalSpy moveEnded(&session, &CodexCleanupSession::moveEnded);
  ASSERT_TRUE(project.reviewed(session, {".build", "node_modules"}))
      << session.error().toStdString();
  ASSERT_EQ(session.plan()->items.size(), 2u);
  // The plan lists .build first, and the outcomes below are expected in the same order.
  EXPECT_EQ(session.plan()->items[0].name, ".build");
  ASSERT_NE(session.startMove(true), nullptr);
  ASSERT_TRUE(moveEnded.wait(60'000));
  EXPECT_EQ(session.phase(), Phase::finished);
  EXPECT_EQ(session.outcomes(),
            (std::vector<TrashMoveOutcome>{movedBuild, {"node_modules", true, {}, {}}}));
  EXPECT_EQ(session.error(), "");
  EXPECT_FALSE(testing::pathExists(root + "/node_modules"));
  EXPECT_FALSE(testing::pathExists(root + "/.build"));
  // The home's Trash keeps contents under files, and the folder has to arrive there with its own
  // name and its inner files.
  EXPECT_TRUE(
      testing::pathExists(home / ".local/share/Trash/files/node_modules/left/index.js"));
  for (const std::string& name : testing::namesIn(root)) {
    EXPECT_FALSE(name.starts_with(".Quarvel-Trash-"));
  }

  // What a person sees afterwards: each folder at the place they left it.
  const std::string command =
      "env -u XDG_DATA_HOME HOME='" + home.path().native() + "' trash-list 2>&1";
  // With XDG_DATA_HOME unset the command falls back to the data folder under the given HOME. Its
  // error output is joined to the listing, so a failure explains itself in the messages below.
  std::string listed;
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) listed += buffer;
  // pclose returns the status of the command, so zero means it ran and ended well.
  EXPECT_EQ(::pclose(pipe), 0) << listed;
  // The space before and the line break after tie the match to the whole original path, so a
  // longer path that merely contains this one does not count.
  EXPECT_NE(listed.find(" " + root + "/node_modules\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find(" " + root + "/.build\n"), std::string::npos) << listed;
}

}  // namespace
}  // namespace quarvel
