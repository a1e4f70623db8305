/*
 * Drives the dashboard model through whole readings: starting, cancelling, pausing, exploring a
 * folder, and clearing or exporting the result. The fixture builds a model on fake services whose
 * gates hold a reading until the test opens them, so the state in the middle of a run can be
 * checked without races. Folder explorations use either the real scanner with a gated clock or a
 * HeldExploration that gives the test the progress callback. Workers report back through the event
 * loop, so tests spin it with waitFor before they read the outcome. At the end the fixture opens
 * its gates and waits for the model to become idle.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "QuarvelLocalization/Localizer.h"
#include "Platform/UserLocations.h"
#include "Support/HangDeadline.h"
#include "Support/HeldDashboardService.h"
#include "Support/TemporaryFolder.h"
#include "UI/Diagnostics/DiagnosticsDashboardModel.h"

namespace quarvel {
namespace {

using namespace std::chrono_literals;
using testing::TemporaryFolder;
using Clock = std::chrono::steady_clock;

// Spins the event loop until the condition holds or the time is up: by
// default, only a hang reaches it.
bool waitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds limit = quarvel::testing::hangDeadline) {
  const auto deadline = Clock::now() + limit;
  // The condition is tested before anything else, so one that already holds returns true without
  // handling a single event, and one that becomes true just at the limit still wins over the
  // timeout.
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    // Delivers what workers have queued for this thread. A plain sleep would never let the model
    // receive its result.
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

using testing::Gate;
using QuickService = testing::HeldDashboardService<DashboardService>;
using LargeService = testing::HeldDashboardService<LargeFolderDashboardService>;

// The monotonic clock of a real exploration, held at a gate on its first
// reading and then advancing by `step` more than real time at every reading.
struct ExplorationClock {
  Gate gate;
  std::chrono::seconds step{0};
  // Atomic because the clock is read on the exploring worker, while the object belongs to the
  // test's thread.
  std::atomic<std::int64_t> readings = 0;
  MonotonicClock clock() {
    return [this] {
      gate.pass();
      // fetch_add gives the count before adding, so the first reading adds nothing. With a step of
      // 121 s the readings are ahead by 0, 121, 242 seconds and so on.
      return Clock::now() + step * readings.fetch_add(1);
    };
  }
};

class DiagnosticsModelTest : public ::testing::Test {
 protected:
  ~DiagnosticsModelTest() override {
    // Let a reading still held end before the fakes go away.
    large->gate.open();
    quick->gate.open();
    explorationClock.gate.open();
    // The worker may still use the clock and folders of this fixture, so they must not be
    // destroyed before the model is idle. A test that released the model skips this.
    if (model) waitFor([&] { return !model->isBusy(); });
  }

  DiagnosticsDashboardModel& make(
      std::shared_ptr<DashboardService> service, DiagnosticsDashboardModel::Explore explore = {},
      MacExecutionEnvironment environment = MacExecutionEnvironment::nativeIntel) {
    LocationContext context{home.path(), {}};
    // Of the machine's variables only TMPDIR is handed over, and the home is a temporary folder,
    // so the user's own folders stay out of the tests.
    if (const char* tmp = std::getenv("TMPDIR")) context.environment["TMPDIR"] = tmp;
    // The user's temporary folder is known, as it is soon after the app
    // starts: a tree below it may be explored.
    const UserLocations& user = UserLocations::of(context.environment);
    // An EXPECT, since ASSERT returns without a value and cannot be used in a function that
    // returns a reference.
    EXPECT_TRUE(waitFor(
        [&] { return user.temporaryNow().state == UserLocations::Temporary::folder; }));
    // An empty function means the real scanner on the held clock. A test that explores this way
    // has to open explorationClock.gate, or the walk stays at its first reading.
    if (!explore) {
      explore = DiagnosticsDashboardModel::scannerExploration(explorationClock.clock());
    }
    // Replaces any model made earlier in the same test, which destroys it: a reference from a
    // previous make() must not be used afterwards.
    model = std::make_unique<DiagnosticsDashboardModel>(DiagnosticsDashboardModel::Dependencies{
        std::move(service), environment, std::move(context), std::move(explore)});
    return *model;
  }

  // A files reading of a small real tree, ready to run.
  DiagnosticsDashboardModel& explorationOfTree() {
    for (int i = 0; i < 40; ++i) tree.file("a/file" + std::to_string(i), "x");
    tree.file("b/c/deep", "yy");
    tree.file("top", "zzz");
    // The model comes back not yet running and with the clock's gate shut, so a test can set the
    // step or ask for a pause before the walk gets going.
    auto& m = make(large);
    m.select(DiagnosticSection::files);
    m.chooseFolder(QString::fromStdString(tree.path()));
    return m;
  }

  bool finished() {
    // Being idle is not enough, because a model that has never run is idle too; there must also be
    // a result.
    return waitFor([&] { return !model->isBusy() && model->result().has_value(); });
  }

  TemporaryFolder home;
  TemporaryFolder tree;
  std::shared_ptr<LargeService> large = std::make_shared<LargeService>();
  std::shared_ptr<QuickService> quick = std::make_shared<QuickService>();
  ExplorationClock explorationClock;
  // Declared last and so destroyed first, ahead of the clock, the services and the folders it
  // works with.
  std::unique_ptr<DiagnosticsDashboardModel> model;
};

TEST_F(DiagnosticsModelTest, RunsOneReadingAtATimeAndIgnoresChangesWhileBusy) {
  auto& m = make(large);
  m.select(DiagnosticSection::processes);
  ASSERT_TRUE(m.run());
  EXPECT_TRUE(m.isBusy());
  EXPECT_FALSE(m.canRun());
  EXPECT_FALSE(m.run());
  ASSERT_NE(m.cancellation(), nullptr);
  // The control exists for any reading, even one of processes that explores no folder.
  ASSERT_NE(m.folderControl(), nullptr);

  // Everything from here to the checks is asked while the gate holds the reading, and each request
  // must be dropped, not kept for later.
  m.select(DiagnosticSection::memory);
  m.chooseFolder(QString::fromStdString(tree.path()));
  m.setScanMode(FolderScanMode::assisted);
  m.setCandidateFilter(CandidateFilter::large);
  m.setCandidateOrder(CandidateOrder::age);
  EXPECT_EQ(m.section(), DiagnosticSection::processes);
  EXPECT_EQ(m.folder(), std::nullopt);
  EXPECT_EQ(m.scanMode(), FolderScanMode::manual);
  EXPECT_EQ(m.candidateFilter(), CandidateFilter::all);
  EXPECT_EQ(m.candidateOrder(), CandidateOrder::size);
  EXPECT_FALSE(m.canPrepareExport());
  EXPECT_EQ(m.prepareHistoryEntry(std::chrono::system_clock::now()), std::nullopt);

  large->gate.open();
  ASSERT_TRUE(finished());
  // One call shows that the second run() was refused before it reached the service.
  EXPECT_EQ(large->calls().size(), 1u);
  EXPECT_NE(m.result()->processReport(), nullptr);
  EXPECT_FALSE(m.result()->wasCancelled());
  EXPECT_TRUE(m.completedAt().has_value());
  EXPECT_TRUE(m.readingID().has_value());
  EXPECT_EQ(m.folderProgress(), std::nullopt);
  EXPECT_EQ(m.cancellation(), nullptr);
  EXPECT_EQ(m.folderControl(), nullptr);

  // A second reading gets a new identifier.
  const auto first = m.readingID();
  ASSERT_TRUE(m.run());
  // The identifier is cleared as soon as a run starts, so nobody can take the old one for the
  // reading in progress.
  EXPECT_EQ(m.readingID(), std::nullopt);
  ASSERT_TRUE(finished());
  EXPECT_NE(m.readingID(), first);
}

TEST_F(DiagnosticsModelTest, AFilesReadingNeedsAFolderThePathGateAllows) {
  auto& m = make(large);
  m.select(DiagnosticSection::files);
  // The missing folder comes first, while the model has none. Each later path is then really
  // chosen, and it is the run that is refused.
  for (const std::optional<std::string>& folder :
       std::vector<std::optional<std::string>>{std::nullopt, "/usr", "/etc/ssh", "relative", "/"}) {
    if (folder) m.chooseFolder(QString::fromStdString(*folder));
    EXPECT_FALSE(m.canRun()) << folder.value_or("none");
    EXPECT_FALSE(m.run()) << folder.value_or("none");
    EXPECT_FALSE(m.isBusy());
  }
  // The refusal happens in the model: the service was not asked even once.
  EXPECT_TRUE(large->calls().empty());
  EXPECT_EQ(m.cancellation(), nullptr);
  m.chooseFolder(QString::fromStdString(tree.path()));
  EXPECT_TRUE(m.canRun());
}

TEST_F(DiagnosticsModelTest, OnlyProcessAndFileReadingsCanBeCancelled) {
  struct Case {
    DiagnosticSection section;
    bool cancellable;
  };
  for (const Case& c :
       {Case{DiagnosticSection::storage, false}, Case{DiagnosticSection::memory, false},
        Case{DiagnosticSection::processes, true}, Case{DiagnosticSection::files, true}}) {
    SCOPED_TRACE(std::string(toString(c.section)));
    // A new service for each case, because its gate has to be shut again for the next reading to
    // be held.
    auto service = std::make_shared<QuickService>();
    auto& m = make(service);
    m.select(c.section);
    m.chooseFolder(QString::fromStdString(tree.path()));
    ASSERT_TRUE(m.run());
    // Taken before the cancel and kept here, since the model gives up its own token when the run
    // ends.
    const auto token = m.cancellation();
    EXPECT_EQ(m.canCancel(), c.cancellable);
    // For storage and memory this must do nothing at all: the token stays unset and the result is
    // not marked as cancelled.
    m.cancel();
    EXPECT_EQ(m.isCancelling(), c.cancellable);
    EXPECT_EQ(token->isCancelled(), c.cancellable);
    // False in all four cases, either because the reading cannot be cancelled or because the
    // cancel was already asked for.
    EXPECT_FALSE(m.canCancel());
    EXPECT_TRUE(m.isBusy());  // still busy until the reading returns
    service->gate.open();
    ASSERT_TRUE(finished());
    EXPECT_EQ(m.result()->wasCancelled(), c.cancellable);
    EXPECT_FALSE(m.isCancelling());
    EXPECT_TRUE(m.readingID().has_value());  // a cancelled reading is published too
  }
}

// A worker that does not stop, as one stuck in the kernel, is left behind:
// the run ends cancelled after the grace, and its late result is dropped.
TEST_F(DiagnosticsModelTest, ACancelledReadingWhoseWorkerIsStuckEndsAfterTheGrace) {
  for (const DiagnosticSection section : {DiagnosticSection::processes, DiagnosticSection::files}) {
    SCOPED_TRACE(std::string(toString(section)));
    auto service = std::make_shared<QuickService>();
    service->stuck = true;
    auto& m = make(service);
    m.select(section);
    m.chooseFolder(QString::fromStdString(tree.path()));
    ASSERT_TRUE(m.run());
    m.cancel();
    // The gate is still shut, so the worker cannot be what ends this run.
    ASSERT_TRUE(waitFor([&] { return !m.isBusy() && m.result().has_value(); }, 60s));
    EXPECT_TRUE(m.result()->wasCancelled());
    // The result made up for the stuck worker still has the kind of its section: a process report
    // for processes, none for files.
    EXPECT_EQ(m.result()->processReport() != nullptr, section == DiagnosticSection::processes);
    const auto published = m.readingID();
    // Now the worker is let go. Once it has finished and the queued events are handled, an
    // unchanged identifier shows that its late result was not published.
    service->gate.open();
    ASSERT_TRUE(waitFor([&] { return service->finished.load() == 1; }, 60s));
    QCoreApplication::processEvents();
    EXPECT_EQ(m.readingID(), published);
    EXPECT_TRUE(m.result()->wasCancelled());
  }
}

TEST_F(DiagnosticsModelTest, OnlyALargeFolderServiceWithExplorationOnExploresTheFolder) {
  tree.file("one", "1");
  tree.file("sub/two", "22");
  struct Case {
    bool largeService;
    bool explore;
    bool explored;
  };
  // The combinations that matter: both conditions met, then each one missing in turn.
  for (const Case& c :
       {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
    SCOPED_TRACE(std::to_string(c.largeService) + std::to_string(c.explore));
    auto largeService = std::make_shared<LargeService>();
    auto quickService = std::make_shared<QuickService>();
    // Nothing needs to be held here, so the gates are open before the run.
    largeService->gate.open();
    quickService->gate.open();
    auto& m = c.largeService ? make(largeService) : make(quickService);
    explorationClock.gate.open();
    m.select(DiagnosticSection::files);
    m.chooseFolder(QString::fromStdString(tree.path()));
    m.setExploreLargeFolders(c.explore);
    ASSERT_TRUE(m.run());
    ASSERT_TRUE(finished());
    const auto calls = c.largeService ? largeService->calls() : quickService->calls();
    if (c.explored) {
      // An explored folder does not go through the service's ordinary reading, so no call is
      // recorded.
      EXPECT_TRUE(calls.empty());
      ASSERT_TRUE(m.folderProgress().has_value());
      EXPECT_TRUE(m.folderProgress()->traversalFinished);
      EXPECT_EQ(m.folderProgress()->visited, 3);  // "one", "sub", "sub/two"
      EXPECT_EQ(m.result()->filesReport()->schemaVersion, 2);
    } else {
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].section, DiagnosticSection::files);
      EXPECT_EQ(calls[0].folder, std::filesystem::path(tree.path()));
      EXPECT_EQ(m.folderProgress(), std::nullopt);
    }
    EXPECT_NE(m.result()->filesReport(), nullptr);
  }
}

TEST_F(DiagnosticsModelTest, AnExplorationWhoseFolderCannotBeOpenedReportsIt) {
  auto& m = make(large);
  explorationClock.gate.open();
  m.select(DiagnosticSection::files);
  // The path lies inside an allowed folder, so the run starts even though nothing is there. The
  // failure has to come from the exploration and end as a report.
  m.chooseFolder(QString::fromStdString(tree / "missing"));
  ASSERT_TRUE(m.run());
  ASSERT_TRUE(finished());
  const FileCandidatesReport* report = m.result()->filesReport();
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->schemaVersion, 2);
  EXPECT_EQ(report->diagnosticID, "files.candidates");
  EXPECT_EQ(report->status, DiagnosticStatus::unavailable);
  EXPECT_EQ(report->message, "No fue posible analizar la carpeta.");
  EXPECT_EQ(report->visitedEntries, 0);
  // Unset, not false: a folder that could not be opened says nothing about cancelling.
  EXPECT_EQ(report->cancelled, std::nullopt);
  EXPECT_EQ(m.folderProgress(), std::nullopt);
  EXPECT_TRUE(large->calls().empty());
}

TEST_F(DiagnosticsModelTest, PausedExplorationContinuesToTheEnd) {
  auto& m = explorationOfTree();
  ASSERT_TRUE(m.run());
  // The exploration waits at its first clock reading, so the pause lands
  // before it looks at a single entry.
  m.pause();
  explorationClock.gate.open();
  ASSERT_TRUE(waitFor([&] { return m.folderProgress() && m.folderProgress()->paused; }));
  // Tells a pause asked for by the user from one the walk makes when its tranche is used up.
  EXPECT_FALSE(m.folderProgress()->budgetPause);
  EXPECT_EQ(m.folderProgress()->visited, 0);
  EXPECT_TRUE(m.isBusy());
  // A paused walk still counts as a running reading: it keeps the model busy and can be cancelled.
  EXPECT_TRUE(m.canCancel());
  EXPECT_TRUE(m.folderControl()->isPaused());

  m.resume();
  ASSERT_TRUE(finished());
  EXPECT_FALSE(m.result()->wasCancelled());
  ASSERT_TRUE(m.folderProgress().has_value());
  EXPECT_FALSE(m.folderProgress()->paused);
  EXPECT_TRUE(m.folderProgress()->traversalFinished);
  EXPECT_EQ(m.folderProgress()->visited, 45);  // "a" and its 40 files, "b", "c", "deep", "top"
}

TEST_F(DiagnosticsModelTest, FinishNowEndsAPausedExplorationWithItsPartialResult) {
  auto& m = explorationOfTree();
  // Every clock reading is two minutes on: the first tranche ends at once.
  explorationClock.step = 121s;
  explorationClock.gate.open();
  ASSERT_TRUE(m.run());
  ASSERT_TRUE(waitFor([&] { return m.folderProgress() && m.folderProgress()->paused; }));
  EXPECT_TRUE(m.folderProgress()->budgetPause);

  const auto asked = Clock::now();
  // The walk is never resumed in this test, so the finish has to get through to it while it is
  // paused.
  m.finishNow();
  EXPECT_TRUE(m.isCancelling());
  ASSERT_TRUE(finished());
  // The paused walk looks at the token every 100 ms; the bound leaves room for
  // a loaded test machine while still catching a finish that waits for resume.
  EXPECT_LT(Clock::now() - asked, 2s);
  EXPECT_TRUE(m.result()->wasCancelled());
  ASSERT_TRUE(m.folderProgress().has_value());
  EXPECT_FALSE(m.folderProgress()->traversalFinished);
  EXPECT_FALSE(m.isBusy());
  EXPECT_FALSE(m.isCancelling());
}

// An exploration that hands its progress function to the test, which calls
// it when it likes, and ends when the test lets it.
struct HeldExploration {
  // Guards the three lists, which the worker fills and the test's thread reads.
  std::mutex mutex;
  std::vector<LargeFolderScanner::ProgressCallback> progress;
  std::vector<LargeFolderOptions> options;
  // Held by pointer so that each gate keeps its address when the list grows; the worker and the
  // test use it after the lock is released.
  std::vector<std::unique_ptr<Gate>> gates;

  std::size_t runs() {
    std::lock_guard lock(mutex);
    return progress.size();
  }
  Gate& gate(std::size_t run) {
    std::lock_guard lock(mutex);
    return *gates.at(run);
  }
  // Returns a copy, so the test calls the callback without holding the mutex.
  LargeFolderScanner::ProgressCallback progressOf(std::size_t run) {
    std::lock_guard lock(mutex);
    return progress.at(run);
  }
  DiagnosticsDashboardModel::Explore explore() {
    // Captures the local object of a test, which goes away before the fixture does. A test must
    // therefore open its gates and wait for its runs to end before it returns.
    return [this](const std::string&, const LargeFolderOptions& given,
                  std::shared_ptr<DiagnosticCancellation>, std::shared_ptr<FolderScanControl>,
                  LargeFolderScanner::ProgressCallback callback,
                  const LocationContext&) -> std::expected<LargeFolderScanResult, ReaderError> {
      Gate* gate;
      {
        std::lock_guard lock(mutex);
        progress.push_back(callback);
        options.push_back(given);
        gates.push_back(std::make_unique<Gate>());
        gate = gates.back().get();
      }
      // Waits outside the lock. Inside it, runs() and gate() would block, and the test could never
      // open the gate this worker is waiting for.
      gate->pass();
      FileCandidatesReport report;
      report.status = DiagnosticStatus::ok;
      // The closing progress says 10 entries, a number no test sends as a snapshot, so seeing 10
      // means the final result was taken.
      return LargeFolderScanResult{report, FolderScanProgress(10, 0, 0.5)};
    };
  }
};

TEST_F(DiagnosticsModelTest, ProgressOfAnEndedRunNeverReplacesWhatIsShown) {
  HeldExploration held;
  auto& m = make(large, held.explore());
  m.select(DiagnosticSection::files);
  m.chooseFolder(QString::fromStdString(tree.path()));
  m.setExcludeDependencies(true);
  auto sendFromWorker = [&](std::size_t run, std::int64_t visited) {
    // Sent from another thread, as a real walk would. After the join the callback has been called,
    // but the model may take the snapshot only in a later turn of the event loop.
    std::thread([&, run, visited] {
      held.progressOf(run)(FolderScanProgress(visited, 0, 0));
    }).join();
  };

  ASSERT_TRUE(m.run());
  ASSERT_TRUE(waitFor([&] { return held.runs() == 1; }));
  sendFromWorker(0, 3);
  ASSERT_TRUE(waitFor([&] { return m.folderProgress().has_value(); }));
  EXPECT_EQ(m.folderProgress()->visited, 3);
  held.gate(0).open();
  ASSERT_TRUE(finished());
  EXPECT_EQ(m.folderProgress()->visited, 10);

  // A snapshot of the first run after it ended.
  sendFromWorker(0, 777);
  // Gives a wrongly queued snapshot the chance to arrive, so that the check below does not pass
  // merely because nothing was delivered yet.
  QCoreApplication::processEvents();
  EXPECT_EQ(m.folderProgress()->visited, 10);

  // ... and while a second run is in progress.
  ASSERT_TRUE(m.run());
  ASSERT_TRUE(waitFor([&] { return held.runs() == 2; }));
  sendFromWorker(0, 555);
  QCoreApplication::processEvents();
  // The new run has cleared the 10 of the first one, and the first run's late 555 must not fill
  // the gap.
  EXPECT_EQ(m.folderProgress(), std::nullopt);
  sendFromWorker(1, 5);
  ASSERT_TRUE(waitFor([&] { return m.folderProgress().has_value(); }));
  EXPECT_EQ(m.folderProgress()->visited, 5);
  held.gate(1).open();
  ASSERT_TRUE(finished());

  // Every exploration gets the page's limits.
  LargeFolderOptions expected(true);
  expected.restrictToCurrentUser = false;
  expected.blockEntries = 250;
  expected.trancheEntries = 250000;
  expected.trancheSeconds = 120.0;
  expected.maxDepth = 32;
  expected.maxCandidates = 10000;
  expected.maxPathBytes = 16777216;
  EXPECT_EQ(held.options.at(0), expected);
}

// Counts the queued calls that wake an object.
class WakeCounter : public QObject {
 public:
  int wakes = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    // Queued slot calls and queued invokeMethod calls reach an object as MetaCall events, so
    // counting these counts the times it is woken. Returning false lets each event go on to the
    // model.
    if (event->type() == QEvent::MetaCall) ++wakes;
    return false;
  }
};

// A walk publishes hundreds of snapshots a second. The first is taken at
// once; the ones that follow wait for the model's tick instead of each waking
// the main thread, and the newest wins; a pause is taken at once.
TEST_F(DiagnosticsModelTest, SnapshotsInARowWaitForTheTickAPauseDoesNot) {
  HeldExploration held;
  auto& m = make(large, held.explore());
  m.select(DiagnosticSection::files);
  m.chooseFolder(QString::fromStdString(tree.path()));
  auto sendFromWorker = [&](const FolderScanProgress& snapshot) {
    std::thread([&] { held.progressOf(0)(snapshot); }).join();
  };
  WakeCounter counter;
  m.installEventFilter(&counter);

  ASSERT_TRUE(m.run());
  ASSERT_TRUE(waitFor([&] { return held.runs() == 1; }));
  sendFromWorker(FolderScanProgress(1, 0, 0));
  ASSERT_TRUE(waitFor([&] { return m.folderProgress().has_value(); }));
  EXPECT_EQ(m.folderProgress()->visited, 1);

  // Leaves out the calls from starting the run and from the first snapshot, which is allowed to
  // wake the model at once.
  counter.wakes = 0;
  constexpr int last = 60;
  // Sends 59 snapshots, 2 to 60. One wake for each would give 59, far above the bound of 10 below.
  for (int visited = 2; visited <= last; ++visited) {
    sendFromWorker(FolderScanProgress(visited, 0, 0));
    // Events are handled after every snapshot, so a low count cannot come from calls that merely
    // piled up unhandled.
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(waitFor([&] { return m.folderProgress()->visited == last; }));
  // Only a machine that stalls past a tick between two of them wakes it again.
  EXPECT_LT(counter.wakes, 10);

  FolderScanProgress paused(last + 1, 0, 0);
  paused.paused = true;
  sendFromWorker(paused);
  // One turn of the loop and no waitFor: a pause that waited for the tick would most likely not be
  // there yet.
  QCoreApplication::processEvents();
  EXPECT_TRUE(m.folderProgress()->paused);
  held.gate(0).open();
  ASSERT_TRUE(finished());
  EXPECT_EQ(m.folderProgress()->visited, 10);
}

TEST_F(DiagnosticsModelTest, GuidedAndManualFolderChoices) {
  auto& m = make(large);
  m.chooseAssisted(AssistedFolderLocation::home);  // manual mode: nothing
  EXPECT_EQ(m.folder(), std::nullopt);
  EXPECT_EQ(m.assistedLocation(), std::nullopt);

  m.chooseFolder(QString::fromStdString(tree.path()));
  m.setScanMode(FolderScanMode::assisted);
  EXPECT_EQ(m.folder(), std::nullopt);  // a new mode starts without a folder

  // Switched off so that the two choices below can be told apart: the failed one leaves it off,
  // the successful one turns it on.
  m.setExploreLargeFolders(false);
  // The location is resolved off the main thread; the model is busy meanwhile.
  m.chooseAssisted(AssistedFolderLocation::downloads);  // there is none
  EXPECT_TRUE(m.isBusy());
  ASSERT_TRUE(waitFor([&] { return !m.isBusy(); }, 60s));
  EXPECT_EQ(m.folder(), std::nullopt);
  EXPECT_TRUE(m.assistedSelectionFailed());
  EXPECT_FALSE(m.exploreLargeFolders());

  m.chooseAssisted(AssistedFolderLocation::home);
  ASSERT_TRUE(waitFor([&] { return !m.isBusy(); }, 60s));
  EXPECT_EQ(m.folder(), QString::fromStdString(home.path()));
  EXPECT_EQ(m.assistedLocation(), AssistedFolderLocation::home);
  EXPECT_FALSE(m.assistedSelectionFailed());
  EXPECT_TRUE(m.exploreLargeFolders());

  m.chooseFolder(QString::fromStdString(tree.path()));
  // Choosing a folder by hand stays in the guided mode but drops the location, so no card would
  // claim a folder it did not give.
  EXPECT_EQ(m.scanMode(), FolderScanMode::assisted);
  EXPECT_EQ(m.assistedLocation(), std::nullopt);
  m.clearFolder();
  EXPECT_EQ(m.folder(), std::nullopt);
}

TEST_F(DiagnosticsModelTest, ChangesOfReadingOrFolderClearTheResultAndItsView) {
  auto& m = make(large);
  large->gate.open();
  m.select(DiagnosticSection::memory);
  // A failed ASSERT leaves only this lambda, not the test around it.
  auto runToEnd = [&] {
    ASSERT_TRUE(m.run());
    ASSERT_TRUE(finished());
  };
  runToEnd();
  m.setCandidateOrder(CandidateOrder::age);
  // Away from page 0, so that the reset by the next call can be seen even though the order it sets
  // is the same.
  m.setCandidatePage(3);
  m.setCandidateOrder(CandidateOrder::age);  // unchanged order, page back to 0
  EXPECT_EQ(m.candidatePage(), 0);
  m.setCandidatePage(2);
  m.setCandidateFilter(CandidateFilter::large);
  EXPECT_EQ(m.candidatePage(), 0);

  m.select(DiagnosticSection::memory);  // already chosen: the result stays
  EXPECT_TRUE(m.result().has_value());
  EXPECT_EQ(m.candidateFilter(), CandidateFilter::large);

  // The memory reading does not use a folder, but a new one still clears its result along with the
  // filter and order.
  m.chooseFolder(QString::fromStdString(tree.path()));
  EXPECT_EQ(m.result(), std::nullopt);
  EXPECT_EQ(m.readingID(), std::nullopt);
  EXPECT_EQ(m.completedAt(), std::nullopt);
  EXPECT_EQ(m.candidateFilter(), CandidateFilter::all);
  EXPECT_EQ(m.candidateOrder(), CandidateOrder::size);

  runToEnd();
  m.select(DiagnosticSection::storage);
  EXPECT_EQ(m.result(), std::nullopt);
  runToEnd();
  m.setScanMode(FolderScanMode::assisted);
  EXPECT_EQ(m.result(), std::nullopt);
}

TEST_F(DiagnosticsModelTest, AFinishedReadingBecomesAReportAndAHistoryEntry) {
  auto& m = make(large);
  large->gate.open();
  // Before the first run there is nothing to export, so the answer is empty.
  EXPECT_EQ(m.prepareExport(Localizer(AppLanguage::english, {}, "US")), std::nullopt);
  ASSERT_TRUE(m.run());  // storage
  ASSERT_TRUE(finished());
  ASSERT_TRUE(m.canPrepareExport());
  EXPECT_TRUE(m.prepareExport(Localizer(AppLanguage::english, {}, "US")).has_value());

  // Five seconds after completion, so that an entry mixing up the time of capture and the time of
  // saving would fail below.
  const auto saved = *m.completedAt() + 5s;
  const auto entry = m.prepareHistoryEntry(saved);
  ASSERT_TRUE(entry.has_value());
  // The entry reuses the reading's identifier, written in capitals and without braces.
  EXPECT_EQ(entry->id.toString(),
            m.readingID()->toString(QUuid::WithoutBraces).toUpper().toStdString());
  EXPECT_EQ(entry->capturedAt, ReferenceDate::fromSystemTime(*m.completedAt()));
  EXPECT_EQ(entry->savedAt, ReferenceDate::fromSystemTime(saved));
  EXPECT_EQ(entry->section, DiagnosticSection::storage);
}

TEST_F(DiagnosticsModelTest, CompatibilityNoticeByExecutionEnvironment) {
  const Localizer english(AppLanguage::english, {}, "US");
  const Localizer spanish(AppLanguage::spanish, {}, "US");
  struct Case {
    MacExecutionEnvironment environment;
    const char* key;
  };
  for (const Case& c : {Case{MacExecutionEnvironment::nativeIntel, nullptr},
                        Case{MacExecutionEnvironment::nativeAppleSilicon, "compatibility.silicon"},
                        Case{MacExecutionEnvironment::rosetta, "compatibility.rosetta"},
                        Case{MacExecutionEnvironment::unknown, "compatibility.unknown"}}) {
    auto& m = make(large, {}, c.environment);
    if (c.key == nullptr) {
      EXPECT_EQ(m.compatibilityNotice(english), std::nullopt);
      EXPECT_EQ(m.compatibilityNotice(), std::nullopt);
    } else {
      EXPECT_EQ(m.compatibilityNotice(english), QString::fromStdString(english.text(c.key)));
      // Without a localizer the notice comes in Spanish.
      EXPECT_EQ(m.compatibilityNotice(), QString::fromStdString(spanish.text(c.key)));
      // If both languages had the same text, the two checks above could not show which one was
      // used.
      EXPECT_NE(english.text(c.key), spanish.text(c.key));
    }
  }
}

TEST_F(DiagnosticsModelTest, ReleasingTheModelMidReadingDropsItsResult) {
  auto service = std::make_shared<QuickService>();
  auto& m = make(service);
  m.select(DiagnosticSection::processes);
  ASSERT_TRUE(m.run());
  // The worker is still held at the gate. From here on `m` refers to a destroyed model, and only
  // the service may be used.
  model.reset();
  service->gate.open();
  ASSERT_TRUE(waitFor([&] { return service->finished.load() == 1; }));
  // Give the worker's last delivery the chance to arrive; nothing receives it.
  waitFor([] { return false; }, 50ms);
}

}  // namespace
}  // namespace quarvel
