/*
 * Drives the cleanup controller through its public calls and checks what reaches the session, the
 * stored decisions and the fake engines. A call that starts work changes state at once, while its
 * result lands only when the main thread pumps events, so the tests check the immediate state
 * first, then call settle() and check the outcome. Refusals are proved by engine counters that
 * stay put and a phase that does not change. Two modes run through the tests: a category page
 * reviews as soon as a project is chosen and takes the confirmation as the acknowledgement, while
 * a module page waits for an explicit review and an explicit acknowledgement.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "UI/Codex/CodexProjectCleanupFixture.h"
#include "UI/Codex/CodexProjectCleanupTexts.h"

namespace quarvel {
namespace {

using testing::discovered;
using testing::FakeCodexEngines;
using testing::reviewItem;
using testing::settle;

using testing::noSwitches;

// One page's controller over fake engines, in either mode.
struct ControllerPage {
  // The session and the controller are built from services that capture the address of `engines`,
  // and the controller also gets its decisions object, so `engines` has to be constructed before
  // both. Pages start in English; tests that want Spanish call setEnglish(false).
  explicit ControllerPage(bool category, std::optional<CodexDiscoveryReport> initialDiscovery = {},
                          bool manual = false, const AppInfo& info = noSwitches)
      : session(std::nullopt, std::nullopt, {}, engines.sessionServices()),
        controller(true, category, session, *engines.decisions, std::move(initialDiscovery), manual,
                   engines.controllerServices(), info) {}
  ~ControllerPage() {
    // No worker may outlive the engines it calls.
    engines.holdBatch = false;
    // The holds must be let go before the wait below: a held review looks at nothing but its flag,
    // so waitForDone() would never return for it.
    engines.holdReview = false;
    engines.holdDiscovery = false;
    // This body runs before the members are destroyed, so a late worker still finds its engines.
    QThreadPool::globalInstance()->waitForDone();
    // Results that workers queued are delivered here, while the session and the controller still
    // exist to receive them.
    QCoreApplication::processEvents();
  }

  // Chosen and reviewed, whatever the mode.
  void reviewed(const std::string& root = "/home/u/Projects/app") {
    // In category mode this call already starts the review, so only a module page asks for one on
    // the next line.
    controller.chooseProject(root);
    if (!controller.categoryMode()) controller.review();
    // A failed ASSERT leaves this helper but not the calling test, which then goes on with a page
    // that was not reviewed.
    ASSERT_TRUE(settle([&] { return session.phase() == CodexCleanupPhase::reviewed; }));
  }

  // Declaration order matters: members are built from top to bottom and destroyed in reverse, so
  // the controller goes first, then the session, and the engines that both call into go last.
  FakeCodexEngines engines;
  std::vector<bool> busyReports;
  // Tests hand this to appeared() and read the sequence in busyReports. It captures `this`, so a
  // page must stay where it was built.
  std::function<void(bool)> busy = [this](bool flag) { busyReports.push_back(flag); };
  CodexCleanupSession session;
  CodexProjectCleanupController controller;
};

// Both ways of choosing, by list and by picker, must end alike: the same root, with one review in
// category mode and none in module mode.
TEST(CodexProjectCleanupControllerTest, ChoosingReviewsAtOnceOnlyInCategoryMode) {
  for (bool category : {true, false}) {
    SCOPED_TRACE(category ? "category" : "module");
    for (bool fromList : {true, false}) {
      ControllerPage page(category);
      page.engines.chosen = "/home/u/code/app";
      if (fromList) {
        page.controller.chooseProject("/home/u/code/app");
      } else {
        page.controller.choose();
      }
      // Without a condition settle() pumps until the pool is idle. The module case needs this too,
      // since a review started by mistake would otherwise go uncounted.
      settle();
      EXPECT_EQ(page.session.root(), "/home/u/code/app");
      EXPECT_EQ(page.engines.reviews, category ? 1 : 0);
      EXPECT_EQ(page.session.phase(),
                category ? CodexCleanupPhase::reviewed : CodexCleanupPhase::selected);
      if (!category) {
        EXPECT_EQ(page.controller.stageTitle(), "Ready for review");
      }
    }
  }
  // A cancelled picker changes nothing.
  ControllerPage page(true);
  // `chosen` is unset in a new fixture, so the picker answers with nullopt, which is how a
  // cancelled dialog looks to the controller.
  page.controller.choose();
  settle();
  EXPECT_EQ(page.session.phase(), CodexCleanupPhase::choosing);
  EXPECT_EQ(page.engines.reviews, 0);
}

// Each of the last four cases differs from the fresh module page in one condition, and that one
// condition is enough to prevent the automatic search.
TEST(CodexProjectCleanupControllerTest, OnlyAModulePageWithNothingChosenFindsProjectsOnAppearance) {
  struct Case {
    const char* name;
    bool category;
    bool report;
    bool root;
    bool manual;
    int discoveries;
  };
  const Case cases[] = {
      {"module, fresh", false, false, false, false, 1},
      {"module, with a report", false, true, false, false, 0},
      {"module, with a root", false, false, true, false, 0},
      {"module, manual", false, false, false, true, 0},
      {"category, fresh", true, false, false, false, 0},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    ControllerPage page(item.category,
                        item.report ? std::optional(CodexDiscoveryReport{}) : std::nullopt,
                        item.manual);
    // Selecting on the session goes around the controller, so the root is there before the page
    // appears and no choosing logic has run.
    if (item.root) page.session.select("/home/u/code/app");
    page.controller.appeared(page.busy);
    settle();
    EXPECT_EQ(page.engines.discoveries, item.discoveries);
    // Shown again: the report of the first time is there.
    page.controller.disappeared();
    // For the fresh page the count stays at 1 because the first report is kept; for the others it
    // stays at 0, so hiding and showing does not lift the condition that prevented the search.
    page.controller.appeared(page.busy);
    settle();
    EXPECT_EQ(page.engines.discoveries, item.discoveries);
  }
}

TEST(CodexProjectCleanupControllerTest, DiscoveryClearsTheSessionAndRefusesWhileWorking) {
  ControllerPage page(false);
  page.engines.report.projects = {discovered("/home/u/code/app")};
  // On a module page this only selects, which gives discover() a root to clear: the phase goes
  // from selected back to choosing.
  page.controller.chooseProject("/home/u/code/app");
  page.controller.discover();
  // These hold before any event is pumped: discover() sets its flag and token itself and does not
  // wait for the worker.
  EXPECT_TRUE(page.controller.discovering());
  EXPECT_TRUE(page.controller.hasDiscoveryToken());
  EXPECT_EQ(page.session.phase(), CodexCleanupPhase::choosing);
  EXPECT_EQ(page.controller.stageTitle(), "Finding projects…");
  // The call is ignored, not queued, as the count of 1 after settling shows.
  page.controller.discover();  // already running
  ASSERT_TRUE(settle([&] { return !page.controller.discovering(); }));
  EXPECT_EQ(page.engines.discoveries, 1);
  EXPECT_FALSE(page.controller.hasDiscoveryToken());
  ASSERT_TRUE(page.controller.discovery());
  EXPECT_EQ(page.controller.discovery()->projects.size(), 1u);

  // A running move keeps the project.
  page.reviewed();
  page.engines.holdBatch = true;
  // The selection change on the next line withdraws this acknowledgement, which is why it is given
  // again before move(). Without the second one a module page would refuse to move.
  page.controller.setAcknowledged(true);
  page.controller.setItemSelected("node_modules", true);
  page.controller.setAcknowledged(true);
  page.controller.move();
  ASSERT_EQ(page.session.phase(), CodexCleanupPhase::moving);
  // While a move runs, discover() must neither start a search nor clear the session, because the
  // result of the move still has to land in it.
  page.controller.discover();
  EXPECT_FALSE(page.controller.discovering());
  EXPECT_EQ(page.session.phase(), CodexCleanupPhase::moving);
  page.engines.holdBatch = false;
  settle([&] { return page.session.phase() == CodexCleanupPhase::finished; });
}

TEST(CodexProjectCleanupControllerTest, ReviewIsRefusedWithoutRootOrWhenDecisionsBlockIt) {
  struct Case {
    const char* name;
    std::function<void(ControllerPage&)> arrange;
  };
  const std::string root = "/home/u/code/app";
  // A keep record blocks in both directions. With the root /home/u/code/app, a record on
  // /home/u/code covers it from above, and one on /home/u/code/app/packages/web protects something
  // inside it. Unreadable decisions block as well, since nobody can tell then what was to be kept.
  const Case cases[] = {
      {"no root", [](ControllerPage&) {}},
      {"kept", [&](ControllerPage& page) { page.engines.keep(root); }},
      {"kept folder above", [](ControllerPage& page) { page.engines.keep("/home/u/code"); }},
      {"kept folder inside",
       [&](ControllerPage& page) { page.engines.keep(root + "/packages/web"); }},
      {"decisions unreadable", [](ControllerPage& page) { page.engines.damageDecisions(); }},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    ControllerPage page(false);
    item.arrange(page);
    // Wrapped in std::string so that the text is compared; two const char pointers would compare
    // addresses.
    if (std::string(item.name) != "no root") page.session.select(root);
    // Taken after the arrangement, because the starting phase differs: choosing without a root,
    // selected with one.
    const auto phase = page.session.phase();
    page.controller.review();
    settle();
    EXPECT_EQ(page.engines.reviews, 0);
    EXPECT_EQ(page.session.phase(), phase);
    // select() alone leaves the revision at 0, and so does a refused review.
    EXPECT_EQ(page.session.revision(), 0);
  }
}

TEST(CodexProjectCleanupControllerTest, MoveIsRefusedWithoutPlanAcknowledgementOrWhenKept) {
  struct Case {
    const char* name;
    bool category;
    std::function<void(ControllerPage&)> arrange;
  };
  // Every case lacks one thing that a move needs: a plan, an acknowledgement, a selection, or
  // decisions that are readable and do not keep the project. The rest is arranged where possible,
  // so that the refusal can be traced to that one thing.
  const Case cases[] = {
      {"no plan", false, [](ControllerPage& page) { page.session.select("/home/u/code/app"); }},
      {"module, not acknowledged", false,
       [](ControllerPage& page) {
         page.reviewed();
         page.controller.setItemSelected("node_modules", true);
       }},
      {"nothing selected", false,
       [](ControllerPage& page) {
         // The acknowledgement is given here but no item is chosen, so the empty selection is what
         // must stop the move.
         page.reviewed();
         page.controller.setAcknowledged(true);
       }},
      {"kept after review", false,
       [](ControllerPage& page) {
         page.reviewed();
         page.controller.setItemSelected("node_modules", true);
         page.controller.setAcknowledged(true);
         // Behind the page's back: no reload yet, but the rule reads the store.
         page.engines.store->set(CodexProjectDecisionPolicy::preferenceKey,
                                 R"({"/home/u/Projects/app":{"disposition":"keep","note":""}})");
       }},
      {"category, decisions unreadable", true,
       [](ControllerPage& page) {
         page.reviewed();
         page.controller.setItemSelected("node_modules", true);
         // Set on the session directly, so that a missing acknowledgement cannot be the reason for
         // the refusal and the unreadable decisions are what is tested.
         page.session.setAcknowledged(true);
         page.engines.store->set(CodexProjectDecisionPolicy::preferenceKey, "damaged");
       }},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    ControllerPage page(item.category);
    item.arrange(page);
    const auto phase = page.session.phase();
    page.controller.move();
    settle();
    EXPECT_EQ(page.engines.batches, 0);
    EXPECT_EQ(page.session.phase(), phase);
    // A refused move must not leave a cancellation behind, or the page would offer to stop
    // something that never started.
    EXPECT_FALSE(page.controller.hasCancellation());
  }
}

// The message has a fixed shape of three lines: names joined by commas, the project path, and the
// statement the user agrees to.
TEST(CodexProjectCleanupControllerTest, ConfirmationListsSortedNamesThePathAndTheStatement) {
  ControllerPage page(true);
  // The space in the folder name shows that the path appears in the message as it is, without
  // quoting or escaping.
  page.reviewed("/home/u/Projects/web app");
  page.controller.setAllSelected(true);
  const QStringList lines = page.controller.confirmationMessage().split('\n');
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], ".build, node_modules");
  EXPECT_EQ(lines[1], "/home/u/Projects/web app");
  EXPECT_EQ(lines[2], codex_project_texts::confirmationStatement(true));
  EXPECT_TRUE(lines[2].startsWith("By confirming you state that project processes are closed"));

  // The message is put together on each call, so a change of language or selection shows in the
  // next one without a new review.
  page.controller.setEnglish(false);
  page.controller.setItemSelected(".build", false);
  const QStringList spanish = page.controller.confirmationMessage().split('\n');
  EXPECT_EQ(spanish[0], "node_modules");
  EXPECT_TRUE(spanish[2].startsWith("Al confirmar indicas"));
}

TEST(CodexProjectCleanupControllerTest, ConfirmingInCategoryModeAcknowledgesAndMoves) {
  ControllerPage page(true);
  page.controller.appeared(page.busy);
  page.reviewed();
  page.controller.setItemSelected("node_modules", true);
  // Still false at this point: in category mode no separate acknowledgement is asked for, and
  // confirmMove() below supplies it.
  EXPECT_FALSE(page.session.acknowledged());
  page.controller.requestMove();
  EXPECT_TRUE(page.controller.confirm());
  page.controller.confirmMove();
  EXPECT_FALSE(page.controller.confirm());
  // Read before events are pumped: confirmMove() closes the alert, enters the moving phase and
  // sets up the cancellation in the same call.
  EXPECT_EQ(page.session.phase(), CodexCleanupPhase::moving);
  EXPECT_TRUE(page.controller.hasCancellation());
  ASSERT_TRUE(settle([&] { return page.session.phase() == CodexCleanupPhase::finished; }));
  // The engine received just the ticked name, although the plan also offers .build.
  EXPECT_EQ(page.engines.lastBatchSelection, std::vector<std::string>{"node_modules"});
  ASSERT_EQ(page.session.outcomes().size(), 1u);
  EXPECT_TRUE(page.session.outcomes()[0].moved);
  EXPECT_TRUE(page.session.error().isEmpty());
  EXPECT_FALSE(page.controller.hasCancellation());
  // The category page never reports busy: the window does not lock for it.
  EXPECT_TRUE(page.busyReports.empty());
}

TEST(CodexProjectCleanupControllerTest, ModuleModeNeedsTheAcknowledgementAndCancelChangesNothing) {
  ControllerPage page(false);
  page.reviewed();
  page.controller.setItemSelected(".build", true);
  // The controller applies the rule itself and does not rely on the button's state: without the
  // acknowledgement no alert opens.
  page.controller.requestMove();  // the button is disabled without it
  EXPECT_FALSE(page.controller.confirm());
  page.controller.setAcknowledged(true);
  page.controller.requestMove();
  ASSERT_TRUE(page.controller.confirm());
  page.controller.cancelMove();
  EXPECT_FALSE(page.controller.confirm());
  EXPECT_EQ(page.session.phase(), CodexCleanupPhase::reviewed);
  // Cancelling withdraws the alert and nothing else, so the user can ask again without ticking the
  // box a second time.
  EXPECT_TRUE(page.session.acknowledged());
  EXPECT_EQ(page.engines.batches, 0);
}

// Both items are selected and the batch is held on the first one, .build. stop() ends the hold,
// .build is still recorded, and the check ahead of node_modules breaks the loop, which leaves one
// outcome.
TEST(CodexProjectCleanupControllerTest, StopEndsFinishedWithTheStopText) {
  ControllerPage page(false);
  page.reviewed();
  page.controller.setAllSelected(true);
  page.controller.setAcknowledged(true);
  page.engines.holdBatch = true;
  page.controller.requestMove();
  page.controller.confirmMove();
  // Waiting for the worker is essential: if stop() came before the batch had passed its first
  // cancellation check, there would be no outcome at all and the count below would fail.
  ASSERT_TRUE(settle([&] { return page.engines.batchStarted.load(); }));
  page.controller.stop();
  page.controller.stop();  // twice: no further effect
  ASSERT_TRUE(settle([&] { return page.session.phase() == CodexCleanupPhase::finished; }));
  EXPECT_EQ(page.session.error(),
            "Stopped. Pending items remain in the project. Review again to continue.");
  // The item in hand was finished; the next one was never started.
  ASSERT_EQ(page.session.outcomes().size(), 1u);
  EXPECT_EQ(page.session.outcomes()[0].name, ".build");
  // The cancellation goes away once the move has ended, which makes the later stop() a call
  // without effect.
  EXPECT_FALSE(page.controller.hasCancellation());
  page.controller.stop();  // nothing left to stop
}

// The cancellation of a running move belongs to the session, not to the controller that started
// it. That is what lets a second controller over the same session stop the move.
TEST(CodexProjectCleanupControllerTest, APageShownAgainMidMoveCanStillStopIt) {
  ControllerPage page(true);
  page.reviewed();
  page.controller.setAllSelected(true);
  page.engines.holdBatch = true;
  page.controller.requestMove();
  page.controller.confirmMove();
  ASSERT_TRUE(settle([&] { return page.engines.batchStarted.load(); }));
  // Leaving the page destroys its controller; coming back makes a new one
  // over the window's session, which is still moving.
  CodexProjectCleanupController returned(true, true, page.session, *page.engines.decisions,
                                         std::nullopt, false, page.engines.controllerServices(),
                                         noSwitches);
  // True from construction on, although this controller never called move().
  EXPECT_TRUE(returned.hasCancellation());
  returned.stop();
  ASSERT_TRUE(settle([&] { return page.session.phase() == CodexCleanupPhase::finished; }));
  EXPECT_EQ(page.session.error(),
            "Stopped. Pending items remain in the project. Review again to continue.");
  EXPECT_EQ(page.session.outcomes().size(), 1u);
  EXPECT_FALSE(returned.hasCancellation());
  // The session drops its cancellation at the end, so a controller created later does not find one
  // for a finished move.
  EXPECT_EQ(page.session.moveCancellation(), nullptr);
}

// A move that ends after the session has turned to another project must not write its outcomes
// there, but its end must still be announced and its cancellation cleared, or the page would look
// busy for good.
TEST(CodexProjectCleanupControllerTest, AStaleMoveResultIsDroppedAndItsFlagCleared) {
  ControllerPage page(false);
  page.reviewed();
  page.controller.setItemSelected("node_modules", true);
  page.controller.setAcknowledged(true);
  page.engines.holdBatch = true;
  page.controller.move();
  ASSERT_TRUE(settle([&] { return page.engines.batchStarted.load(); }));
  page.session.select("/home/u/Projects/other");  // the session moved on
  page.engines.holdBatch = false;
  // Created after the hold is released yet still in time: the result arrives through a queued
  // call, and no event is pumped until settle() below.
  QSignalSpy ended(&page.session, &CodexCleanupSession::moveEnded);
  ASSERT_TRUE(settle([&] { return ended.count() == 1; }));
  // The phase is the one select() set, not finished: the late result did not touch the newly
  // selected project.
  EXPECT_EQ(page.session.phase(), CodexCleanupPhase::selected);
  EXPECT_TRUE(page.session.outcomes().empty());
  EXPECT_FALSE(page.controller.hasCancellation());
}

TEST(CodexProjectCleanupControllerTest, KeepOnTheReviewedProjectResetsItAndWithdrawsTheAlert) {
  ControllerPage page(true);
  page.reviewed();
  page.controller.setItemSelected("node_modules", true);
  page.controller.requestMove();
  ASSERT_TRUE(page.controller.confirm());
  // The decision takes effect inside this call; the checks that follow run without pumping events.
  page.engines.keep("/home/u/Projects/app");
  EXPECT_EQ(page.session.phase(), CodexCleanupPhase::selected);
  EXPECT_EQ(page.session.root(), "/home/u/Projects/app");
  EXPECT_FALSE(page.session.plan());
  EXPECT_FALSE(page.controller.confirm());
  EXPECT_TRUE(page.controller.blocked());
  // With the project kept, none of these three calls may reach an engine. The review count of 1
  // below comes from reviewed() at the start.
  page.controller.confirmMove();
  page.controller.review();
  page.controller.move();
  settle();
  EXPECT_EQ(page.engines.reviews, 1);
  EXPECT_EQ(page.engines.batches, 0);
  EXPECT_EQ(page.session.phase(), CodexCleanupPhase::selected);

  // Another project's decision leaves this one alone.
  ControllerPage other(true);
  // This page has its own engines and store, so the keep record made on the first page does not
  // reach it. The folder kept here is a sibling of the reviewed one, neither above it nor inside
  // it.
  other.reviewed();
  other.engines.keep("/home/u/Projects/elsewhere");
  EXPECT_EQ(other.session.phase(), CodexCleanupPhase::reviewed);
}

// A reset empties the outcomes, and with them the recovery path that tells the user where a
// stranded item lies. So a keep decision resets a finished move unless an outcome carries such a
// path.
TEST(CodexProjectCleanupControllerTest, AFinishedMoveWithARecoveryFolderIsNotReset) {
  for (bool stranded : {true, false}) {
    SCOPED_TRACE(stranded ? "recovery folder" : "all moved");
    ControllerPage page(true);
    page.engines.moveFails = stranded;
    // Set for both cases, but the fake batch attaches it only to items that fail, so in the second
    // case the outcome has no recovery path.
    page.engines.recoveryFolder = "/home/u/Projects/app/.Quarvel-Trash-1/node_modules";
    page.reviewed();
    page.controller.setItemSelected("node_modules", true);
    page.controller.requestMove();
    page.controller.confirmMove();
    ASSERT_TRUE(settle([&] { return page.session.phase() == CodexCleanupPhase::finished; }));
    page.engines.keep("/home/u/Projects/app");
    if (stranded) {
      EXPECT_EQ(page.session.phase(), CodexCleanupPhase::finished);
      ASSERT_EQ(page.session.outcomes().size(), 1u);
      EXPECT_EQ(page.session.outcomes()[0].recoveryURL, page.engines.recoveryFolder);
    } else {
      EXPECT_EQ(page.session.phase(), CodexCleanupPhase::selected);
      EXPECT_TRUE(page.session.outcomes().empty());
    }
  }
}

TEST(CodexProjectCleanupControllerTest, TellsTheModuleHostOnlyWhileMoving) {
  // The initial report keeps appeared() from starting a search, so no discovery runs alongside the
  // reports under test.
  ControllerPage page(false, CodexDiscoveryReport{});
  page.controller.appeared(page.busy);
  // Appearing reports the present state at once, even when that state is idle.
  EXPECT_EQ(page.busyReports, std::vector<bool>{false});
  page.reviewed();  // reviews are not reported
  EXPECT_EQ(page.busyReports, std::vector<bool>{false});
  page.controller.setItemSelected("node_modules", true);
  page.controller.setAcknowledged(true);
  page.engines.holdBatch = true;
  page.controller.move();
  // Reported from within move(), before any event is pumped, so the host locks without a gap.
  EXPECT_EQ(page.busyReports, (std::vector<bool>{false, true}));
  // Hidden mid-move: the host may be left; the move goes on.
  page.controller.disappeared();
  EXPECT_EQ(page.busyReports, (std::vector<bool>{false, true, false}));
  page.controller.appeared(page.busy);
  // The value is taken from the session, which is still moving, so the host is locked again when
  // the page comes back.
  EXPECT_EQ(page.busyReports, (std::vector<bool>{false, true, false, true}));
  page.engines.holdBatch = false;
  ASSERT_TRUE(settle([&] { return page.session.phase() == CodexCleanupPhase::finished; }));
  EXPECT_EQ(page.busyReports, (std::vector<bool>{false, true, false, true, false}));
}

TEST(CodexProjectCleanupControllerTest, StageFollowsDiscoveryManualAndPhase) {
  struct Case {
    CodexCleanupPhase phase;
    bool manual;
    CodexCleanupStage stage;
    const char* english;
    const char* spanish;
  };
  // The manual flag matters only in the choosing phase. The reviewed row sets it as well and still
  // expects the ordinary review stage.
  const Case cases[] = {
      {CodexCleanupPhase::choosing, false, CodexCleanupStage::choosingList, "Your projects",
       "Tus proyectos"},
      {CodexCleanupPhase::choosing, true, CodexCleanupStage::choosingManual,
       "Choose a project folder", "Elige una carpeta de proyecto"},
      {CodexCleanupPhase::selected, false, CodexCleanupStage::selected, "Ready for review",
       "Listo para revisar"},
      {CodexCleanupPhase::reviewing, false, CodexCleanupStage::reviewing, "Checking the project…",
       "Comprobando el proyecto…"},
      {CodexCleanupPhase::reviewed, true, CodexCleanupStage::reviewed, "Review result",
       "Resultado de la revisión"},
      {CodexCleanupPhase::moving, false, CodexCleanupStage::moving, "Moving selection to Trash…",
       "Moviendo la selección a Papelera…"},
      {CodexCleanupPhase::finished, false, CodexCleanupStage::finished, "Operation result",
       "Resultado de la operación"},
      {CodexCleanupPhase::failed, false, CodexCleanupStage::failed, "Review could not be completed",
       "No se pudo completar la revisión"},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.english);
    ControllerPage page(false, std::nullopt, item.manual);
    page.session.select("/p");
    // Forced after select(), which sets the phase to selected itself; in the other order each row
    // would test that one phase.
    page.session.setPhase(item.phase);
    EXPECT_EQ(page.controller.stage(), item.stage);
    EXPECT_EQ(page.controller.stageTitle(), QString::fromUtf8(item.english));
    page.controller.setEnglish(false);
    EXPECT_EQ(page.controller.stageTitle(), QString::fromUtf8(item.spanish));
  }
  // A running discovery hides every phase.
  ControllerPage page(false);
  page.engines.report.projects = {discovered("/p")};
  page.controller.discover();
  // Even a failed phase stays hidden while the search runs: the stage asks for a running discovery
  // before it looks at the phase.
  page.session.setPhase(CodexCleanupPhase::failed);
  EXPECT_EQ(page.controller.stage(), CodexCleanupStage::discovering);
  // Lets the running discovery land before the page is torn down.
  settle([&] { return !page.controller.discovering(); });
}

// The six folders cover the relations a keep record can have: kept itself, a folder inside a kept
// one (inner), a folder that contains a kept one (parent), the kept child, a folder with another
// decision, and one without any.
TEST(CodexProjectCleanupControllerTest, VisibleProjectsFollowSearchAndFilter) {
  CodexDiscoveryReport report;
  report.projects = {discovered("/Users/a/code/myapp"),        discovered("/Users/a/code/kept"),
                     discovered("/Users/a/code/kept/inner"),   discovered("/Users/a/code/parent"),
                     discovered("/Users/a/code/parent/child"), discovered("/Users/a/code/later")};
  ControllerPage page(true, report);
  auto& decisions = *page.engines.decisions;
  decisions.set("/Users/a/code/kept", CodexProjectDisposition::keep, std::nullopt);
  decisions.set("/Users/a/code/parent/child", CodexProjectDisposition::keep, std::nullopt);
  decisions.set("/Users/a/code/later", CodexProjectDisposition::later, "Cliente Ñandú");

  struct Case {
    const char* query;
    const char* filter;
    std::vector<std::string> shown;  // last components, in report order
    bool noPathMatch;
  };
  // "available" drops whatever a keep record touches: kept and child by their own records, inner
  // through the folder above it, parent through the folder inside it. That leaves myapp and later.
  // "unclassified" asks only for a missing record of its own, so inner and parent come back.
  // Search ignores case and also reads notes; queryMatchesNoPath() looks at paths alone, so it is
  // true for "ñandú" although a project is shown.
  const Case cases[] = {
      {"", "all", {"myapp", "kept", "inner", "parent", "child", "later"}, false},
      {"APP", "all", {"myapp"}, false},
      {"ñandú", "all", {"later"}, true},  // found in the note only
      {"nowhere", "all", {}, true},
      {"", "available", {"myapp", "later"}, false},
      {"", "keep", {"kept", "child"}, false},  // own records only
      {"", "later", {"later"}, false},
      {"", "unclassified", {"myapp", "inner", "parent"}, false},
      {"", "paused", {}, false},
      {"code", "available", {"myapp", "later"}, false},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(std::string(item.query) + " / " + item.filter);
    page.controller.setQuery(QString::fromUtf8(item.query));
    page.controller.setDispositionFilter(QString::fromUtf8(item.filter));
    std::vector<std::string> shown;
    for (const auto& project : page.controller.visibleProjects()) {
      // Cuts the root down to its last component: /Users/a/code/kept/inner becomes inner.
      shown.push_back(project.root.substr(project.root.rfind('/') + 1));
    }
    EXPECT_EQ(shown, item.shown);
    EXPECT_EQ(page.controller.queryMatchesNoPath(), item.noPathMatch);
  }

  // Unreadable decisions: "Exclude kept" shows nothing.
  page.controller.setQuery({});
  page.controller.setDispositionFilter("available");
  page.engines.damageDecisions();
  EXPECT_TRUE(page.controller.visibleProjects().empty());
  page.controller.setDispositionFilter("all");
  // The report itself is untouched by the damage, so without a disposition filter all six projects
  // are listed again.
  EXPECT_EQ(page.controller.visibleProjects().size(), 6u);
}

// Without a root, or with a root that no decision touches, the page is not blocked. Then each of
// the two reasons is brought in: first a keep record on the folder above, then unreadable
// decisions.
TEST(CodexProjectCleanupControllerTest, BlockedLooksAtTheUnreadableFlagFirst) {
  ControllerPage page(true);
  EXPECT_FALSE(page.controller.blocked());
  page.session.select("/home/u/code/app");
  EXPECT_FALSE(page.controller.blocked());
  page.engines.keep("/home/u/code");
  EXPECT_TRUE(page.controller.blocked());
  // Shows that the block so far comes from the keep record and not from the unavailable flag.
  EXPECT_FALSE(page.engines.decisions->unavailable());
  page.engines.damageDecisions();
  EXPECT_TRUE(page.engines.decisions->unavailable());
  EXPECT_TRUE(page.controller.blocked());
}

TEST(CodexProjectCleanupControllerTest, DemoNeedsATextRootAndTheBoolSwitch) {
  // Wraps key and value pairs in a minimal property list, so the cases go through the real parser
  // and keep the difference between a boolean and a text value.
  const auto plist = [](const std::string& body) {
    return AppInfo::fromPropertyList(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + body +
        "</dict></plist>");
  };
  struct Case {
    const char* name;
    std::string body;
    std::optional<std::string> root;
  };
  // Types count, not just presence: the switch has to be a boolean true, so the text "true" does
  // not turn the demo on, and a boolean in place of the root does not count as a path.
  const Case cases[] = {
      {"both",
       "<key>QuarvelCodexCategoryDemoRoot</key><string>/srv/demo/app</string>"
       "<key>QuarvelLocalValidation</key><true/>",
       "/srv/demo/app"},
      {"switch as text",
       "<key>QuarvelCodexCategoryDemoRoot</key><string>/srv/demo/app</string>"
       "<key>QuarvelLocalValidation</key><string>true</string>",
       std::nullopt},
      {"switch off",
       "<key>QuarvelCodexCategoryDemoRoot</key><string>/srv/demo/app</string>"
       "<key>QuarvelLocalValidation</key><false/>",
       std::nullopt},
      {"no root", "<key>QuarvelLocalValidation</key><true/>", std::nullopt},
      {"root not text",
       "<key>QuarvelCodexCategoryDemoRoot</key><true/>"
       "<key>QuarvelLocalValidation</key><true/>",
       std::nullopt},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    const AppInfo info = plist(item.body);
    ControllerPage page(true, std::nullopt, false, info);
    EXPECT_EQ(page.controller.demoRoot(), item.root);
    page.controller.runDemo();
    settle();
    // With a demo root runDemo() behaves like choosing that folder in category mode, so one review
    // follows; otherwise it does nothing.
    EXPECT_EQ(page.engines.reviews, item.root ? 1 : 0);
    if (item.root) {
      EXPECT_EQ(page.session.root(), item.root);
      EXPECT_EQ(page.session.phase(), CodexCleanupPhase::reviewed);
    }
  }
}

// The acknowledgement applies to the exact set of items on screen, so adding, removing or
// replacing items must ask for it anew.
TEST(CodexProjectCleanupControllerTest, EverySelectionChangeWithdrawsTheAcknowledgement) {
  ControllerPage page(false);
  // Set before the review, because the plan takes its copy of the items when the review runs. A
  // third item makes "some" and "all" different after one change.
  page.engines.items = {reviewItem(".build", 1), reviewItem("node_modules", 2),
                        reviewItem("node_modules-2", 3)};
  page.reviewed();
  // Acknowledges first, then applies the change and returns what is left, so one change cannot
  // pass on the strength of an earlier one.
  const auto acknowledgedAfter = [&](const std::function<void()>& change) {
    page.controller.setAcknowledged(true);
    change();
    return page.session.acknowledged();
  };
  EXPECT_FALSE(acknowledgedAfter([&] { page.controller.setItemSelected(".build", true); }));
  EXPECT_FALSE(page.controller.allSelected());
  EXPECT_FALSE(acknowledgedAfter([&] { page.controller.setAllSelected(true); }));
  EXPECT_TRUE(page.controller.allSelected());
  EXPECT_EQ(page.session.selected().size(), 3u);
  EXPECT_FALSE(acknowledgedAfter([&] { page.controller.setItemSelected("node_modules", false); }));
  EXPECT_FALSE(page.controller.allSelected());
  EXPECT_FALSE(acknowledgedAfter([&] { page.controller.setAllSelected(false); }));
  EXPECT_TRUE(page.session.selected().empty());
  // Only the plan's names enter the selection.
  page.controller.setItemSelected("src", true);
  EXPECT_TRUE(page.session.selected().empty());
}

// Turning manual on clears the project without a search. Turning it off clears it again and
// searches, even though this page was given a report at the start.
TEST(CodexProjectCleanupControllerTest, ManualToggleClearsAndSearchesAgainWhenTurnedOff) {
  ControllerPage page(false, CodexDiscoveryReport{});
  page.session.select("/home/u/code/app");
  page.controller.setManual(true);
  EXPECT_EQ(page.session.phase(), CodexCleanupPhase::choosing);
  EXPECT_EQ(page.controller.stage(), CodexCleanupStage::choosingManual);
  EXPECT_EQ(page.engines.discoveries, 0);
  page.session.select("/home/u/code/app");
  page.controller.setManual(false);
  EXPECT_FALSE(page.session.root());
  // The search starts within setManual(false); the user does not have to ask for it.
  EXPECT_TRUE(page.controller.discovering());
  settle([&] { return !page.controller.discovering(); });
  EXPECT_EQ(page.engines.discoveries, 1);
  page.controller.cancelSearch();  // no token: nothing happens
}

TEST(CodexProjectCleanupControllerTest, DateLabelsUseThePagesLocales) {
  using namespace std::chrono;
  // A missing date gives a word in the page's language, not an empty label.
  EXPECT_EQ(codex_project_texts::dateLabel(std::optional<std::int64_t>(), true), "Unavailable");
  EXPECT_EQ(codex_project_texts::dateLabel(std::optional<std::int64_t>(), false), "No disponible");
  const QString english =
      codex_project_texts::dateLabel(std::optional<std::int64_t>(1'700'000'000), true);
  const QString spanish =
      codex_project_texts::dateLabel(std::optional<std::int64_t>(1'700'000'000), false);
  EXPECT_TRUE(english.contains("2023")) << english.toStdString();
  // 1'700'000'000 seconds is 14 November 2023, 22:13:20 UTC. Zones further east already show the
  // 15th, so the check stops after the first digit of the day and passes in any time zone.
  EXPECT_TRUE(english.startsWith("Nov 1")) << english.toStdString();
  EXPECT_TRUE(spanish.contains("nov")) << spanish.toStdString();
}

}  // namespace
}  // namespace quarvel
