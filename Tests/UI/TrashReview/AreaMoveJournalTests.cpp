/*
 * Each test runs in two halves over one fixture home. First the area's real sheet, model or state
 * object is driven while `UserHome` keeps the journal folder open to others, and the item, the
 * failure and the text shown are checked. Then `listedAfter` makes that folder private, runs the
 * same kind of move through its engine in a child that dies midway, and reads the result with an
 * `InterruptedMovesModel`. The halves can't be swapped: the folder is not opened again, and the
 * second half needs the item that the refused first half left in place.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <optional>
#include <memory>
#include <string>

#include "Platform/UserLocations.h"
#include "QuarvelApplications/ApplicationInventory.h"
#include "QuarvelApplications/ApplicationRemoval.h"
#include "QuarvelApplications/RemovalFixtures.h"
#include "QuarvelBackup/PermanentRemovalFixtures.h"
#include "QuarvelCacheCleanup/CacheCleanupFixtures.h"
#include "QuarvelCacheCleanup/MavenFixtures.h"
#include "QuarvelCacheCleanup/VerifiedMavenTrashBatch.h"
#include "QuarvelTrash/MoveRecovery.h"
#include "QuarvelTrash/TrashDemoEngine.h"
#include "QuarvelTrash/TrashMoveFixtures.h"
#include "QuarvelTrash/TrashMover.h"
#include "Support/HangDeadline.h"
#include "Support/KilledMoveChecks.h"
#include "Support/ScopedVariable.h"
#include "Support/UnguardedScope.h"
#include "UI/Applications/ApplicationRemovalState.h"
#include "UI/Applications/ApplicationsInventoryModel.h"
#include "UI/Applications/ApplicationsPage.h"
#include "UI/Backup/BackupSheetFakes.h"
#include "UI/Backup/PermanentRemovalView.h"
#include "UI/CacheCleanup/CacheCleanupRun.h"
#include "UI/CacheCleanup/CleanupOutcomeView.h"
#include "UI/Pages/MoveJournalText.h"
#include "UI/StorageAreas/StorageAreaModel.h"
#include "UI/TrashReview/InterruptedMoveCards.h"
#include "UI/TrashReview/InterruptedMovesModel.h"
#include "UI/TrashReview/TrashReviewView.h"

// Each area of the window moves through the user's move journal: with that
// folder refused (others may write in it), its own mover moves nothing and
// its page says why; a move of its kind killed in a child is then found by
// the Trash page's list in the same folder.

namespace quarvel {
namespace {

using namespace std::chrono_literals;
using testing::ScopedVariable;

using interrupted_move_cards::deadline;

// The user's home for the window: $HOME and $XDG_DATA_HOME, and a refused
// journal folder in it.
struct UserHome {
  // `home` has to be the fixture's own home, since the window's journal path follows from the two
  // variables and `moves` spells out the same folder for the chmod calls.
  explicit UserHome(const std::string& home)
      : homeVariable("HOME", home), dataVariable("XDG_DATA_HOME", home + "/.local/share"),
        moves(home + "/.local/share/Quarvel/Moves") {
    const testing::UnguardedScope fixture("test fixture");
    // The mode is set by a separate chmod because the umask cuts what `create_directories` asks
    // for: with a umask of 022 the folder would come out as 0755, which others can't write in, and
    // nothing would be refused.
    std::filesystem::create_directories(moves);
    ::chmod(moves.c_str(), 0777);
    // Sightings are static, so one left by an earlier test or case could add a row and break the
    // check for exactly one.
    RecoverySightings::clear();
  }
  // The body of a destructor runs before its members go, so pool tasks still under way finish
  // while the two variables name this home.
  ~UserHome() { QThreadPool::globalInstance()->waitForDone(); }

  // With the journal folder made private again, a move of the area run by
  // `move` (given the user's journal folder) and killed in a child once its
  // item is staged: the one row the Trash page then lists for this user.
  std::optional<InterruptedMove> listedAfterKill(
      const std::function<void(const TrashMoveStepHook&, const std::string& journal)>& move) {
    // `move` must pass the hook on to its mover or engine. The hook is what stops the child at
    // `staged`; without it the move would run to its end.
    return listedAfter([&](const std::string& journal) {
      return testing::killedAt(TrashMoveStep::staged,
                               [&](const auto& hook) { move(hook, journal); });
    });
  }

  // The same for a move that `kill` (given the user's journal folder) ran
  // and ended in a child; true when it died there.
  std::optional<InterruptedMove> listedAfter(
      const std::function<bool(const std::string& journal)>& kill) {
    ::chmod(moves.c_str(), 0700);
    // The path is asked of `UserLocations` instead of taken from `moves`, so the move writes where
    // the application itself would look for its records.
    const bool killed = kill(UserLocations::current().locations.moveJournal());
    // An ASSERT can't be used here, as it returns nothing from a function that must return a
    // value. The failure is noted and the check below returns.
    EXPECT_TRUE(killed);
    InterruptedMovesModel model;
    model.read();
    // Exactly one row counts. None means the killed move left nothing that the list can find, and
    // two would mean that the refused half left something behind; both give `nullopt`, on which
    // the callers' ASSERT fails.
    if (!killed || !QTest::qWaitFor([&] { return !model.busy() && model.listing(); }, deadline) ||
        model.listing()->moves.size() != 1) {
      return std::nullopt;
    }
    // Returned as a copy, because the model that owns the listing ends with this function.
    return model.listing()->moves.front();
  }

  ScopedVariable homeVariable;
  ScopedVariable dataVariable;
  std::string moves;
};

TEST(AreaMoveJournal, TheTrashReviewSheetMovesThroughTheUsersJournal) {
  testing::PersonalFolder folder;
  // Declared after `folder`, so it is destroyed first: the pool is idle before the temporary home
  // is removed.
  UserHome user(folder.home.path().native());
  folder.home.file("Documents/nota.txt", "mine");
  TrashReviewView sheet(folder.review({}, {"nota.txt"}), true, [] {}, 600, nullptr);
  sheet.findChild<QCheckBox*>(QStringLiteral("confirmMove"))->click();
  sheet.findChild<QPushButton*>(QStringLiteral("moveToTrash"))->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.outcomes().has_value(); }, deadline));
  ASSERT_EQ(sheet.outcomes()->size(), 1u);
  // The refused item still gets an outcome of its own, and its failure tells a refused journal
  // apart from any other reason for not moving.
  EXPECT_EQ(sheet.outcomes()->front().cacheFailure, CacheCleanupError::journal);
  EXPECT_EQ(testing::readWhole(folder.entry("nota.txt")), "mine");
  // The refusal has to come before staging. A staging folder left here could also show up as a
  // second row in the half below.
  EXPECT_TRUE(testing::stagingFoldersIn(folder.documents()).empty());
  bool said = false;
  for (const QLabel* label : sheet.findChildren<QLabel*>()) {
    // The first argument is true for a deletion and the second for English, here and in the tests
    // below. The label is matched by its whole text, as no object name is relied on.
    said = said || label->text() == notRecordedText(false, true);
  }
  EXPECT_TRUE(said);

  // The review is made again inside the child, and it can be, because the refused move left
  // nota.txt where it was.
  const auto listed = user.listedAfterKill([&](const auto& hook, const std::string& journal) {
    const TrashMover mover(folder.trash(), hook);
    TrashDemoEngine::execute(folder.review({}, {"nota.txt"}), mover.itemMover(), journal, hook);
  });
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->area, MoveArea::trashReview);
  EXPECT_EQ(listed->itemName, "nota.txt");
}

// Adds nothing to the fixture. GoogleTest wants one fixture class for a whole suite, so a TEST_F
// can't share the name `AreaMoveJournal` with the plain tests.
class AreaDeletionJournal : public testing::PermanentRemovalTest {};

TEST_F(AreaDeletionJournal, TheDeleteWithBackupSheetDeletesThroughTheUsersJournal) {
  UserHome user(home.path().native());
  makeFolderA();
  testing::SheetWorld world;
  // The destination is saved before the sheet is built on these settings.
  ASSERT_TRUE(world.settings.settings().save(testing::destinationRecord()));
  PermanentRemovalView::Services services;
  services.settings = &world.settings;
  PermanentRemovalView sheet(plan, false, [] {}, nullptr, services);
  testing::child<QCheckBox>(sheet, "enableDeletion")->setChecked(true);
  testing::child<QCheckBox>(sheet, "confirmDeletion")->setChecked(true);
  testing::child<QPushButton>(sheet, "deleteWithBackup")->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.busy(); }, deadline));
  EXPECT_EQ(testing::labels(sheet, "message"), QStringList{notRecordedText(true, false)});
  // A file at the top and one nested in folder A are both read back, so a deletion that had got
  // only partway would be noticed.
  EXPECT_EQ(testing::readWhole(original("nota.txt")), "nota");
  EXPECT_EQ(testing::readWhole(original("A/b/c.txt")), "ce");
  EXPECT_TRUE(testing::stagingFoldersIn(documents()).empty());

  // A deletion of its kind, killed after its first removal: the row of a
  // deletion after a backup, naming that backup.
  const auto listed = user.listedAfter([&](const std::string& journal) {
    // The child's own results are 0 for a deletion that finished and 1 for one that failed, so
    // comparing with 252 rejects both.
    return testing::runInChild([&] {
             const auto deleted = PermanentRemoval::execute(
                 plan, record, 90, *stop, journal, probe,
                 testing::onStep("delete-entry", 1, [] { ::raise(SIGKILL); }),
                 FileSafetyCalls::system(), environment);
             return deleted ? 0 : 1;
           }) == 252;
  });
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->area, MoveArea::deleteWithBackup);
  EXPECT_EQ(listed->itemName, "A");
  // The backup was named in the child that died, so only its place is checked. The added slash
  // keeps a sibling out: for a drive `/x/disk`, a path under `/x/disk2` doesn't match.
  EXPECT_TRUE(listed->backupPath.starts_with(drive + "/")) << listed->backupPath;
}

// The cache areas' moves, a cache's items and the Java page's Maven markers:
// both through the run the window keeps beside the area's model.
TEST(AreaMoveJournal, ACacheCleanUpMovesThroughTheUsersJournal) {
  testing::CacheHome cache;
  testing::MavenHome maven;
  cache.file(cache.pip() + "/http/a/1", "one");
  const std::string marker = maven.file("org/x/1.0/x-1.0.jar.lastUpdated", "marker");
  // One area's move, described twice: the fields from `kind` to `area` feed the window's model and
  // the checks, and `move` performs it directly in a child.
  struct Case {
    const char* what;
    StorageAreaKind kind;
    CleaningCategory category;
    std::string home;
    CacheCleanupPolicy policy;
    std::vector<StorageAreaRow> rows;
    std::string selected;  // the row's id, or the markers' own
    std::string original;  // what the move takes
    MoveArea area;
    // The same move in a child, with its step hook and the user's journal.
    std::function<void(const TrashMoveStepHook&, const std::string& journal)> move;
  };
  // The lambdas hold `cache` and `maven` by reference, so both are declared before the table and
  // outlive it.
  const std::vector<Case> cases = {
      {"pip", StorageAreaKind::python, CleaningCategory::python, cache.home(), cache.policy,
       {cache.row(cache.pip())}, cache.pip(), cache.pip() + "/http", MoveArea::cacheCleanup,
       [&](const TrashMoveStepHook& hook, const std::string& journal) {
         // The lambda is called on the spot to confine the unguarded scope to the review; the move
         // below runs outside it.
         const auto plan = [&] {
           const testing::UnguardedScope review("the review, made as its task makes it");
           return cache.prepare(cache.pip(), StorageAreaKind::python);
         }();
         // Leaves the child at once, without dying at `staged`, so a failed review shows up as a
         // move that was not killed.
         if (!plan) ::_exit(1);
         // Both the mover and the environment get the hook, so a step reported by either one
         // reaches it.
         const TrashMover mover(cache.trash(), hook);
         CacheCleanupEnvironment environment;
         environment.steps = hook;
         CacheCleanup::execute(*plan, testing::idle, mover.itemMover(), journal, environment);
       }},
      {"Maven", StorageAreaKind::java, CleaningCategory::java, maven.home(), maven.policy, {},
       std::string(ReviewedCacheSelection::mavenMarkersID), marker, MoveArea::maven,
       [&](const TrashMoveStepHook& hook, const std::string& journal) {
         const auto markers = [&] {
           const testing::UnguardedScope review("the review, made as its task makes it");
           return maven.plans();
         }();
         const TrashMover mover(maven.trash(), hook);
         DiagnosticCancellation cancellation;
         VerifiedMavenTrashBatch::execute(markers, maven.policy, cancellation, 16, testing::idle,
                                          VerifiedMavenTrashBatch::recycler(mover), journal, {},
                                          CacheCleanupEnvironment(), hook);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each case and declared before the model, so the model goes first and the pool
    // is drained before the next case changes the variables.
    UserHome user(c.home);
    const auto before = testing::withTimes(c.original);
    const std::string trash = c.home + "/.local/share/Trash";
    StorageAreaModel::Services services;
    // Stands in for the disk scan with the case's fixed rows. The Maven case has none: its markers
    // are chosen by their own id, not by a row.
    services.scanner = [&](StorageAreaKind kind, const StorageAreaOptions&,
                           const DiagnosticCancellation&) {
      StorageAreaReport report;
      report.kind = kind;
      report.rows = c.rows;
      return report;
    };
    services.userOptions = [&] { return StorageAreaOptions(c.home, c.home); };
    services.sandboxOptions = [] { return std::nullopt; };
    services.cleanupPolicy = [&](bool) { return c.policy; };
    services.activity = testing::idle;
    // A real mover into this home's Trash: if the refusal didn't hold, the item would truly move
    // and the comparison with `before` would fail.
    services.trash =
        ReviewedCacheSelection::Mover::trash(std::make_shared<const TrashMover>(trash));
    StorageAreaModel model(c.kind, 10s, nullptr, std::nullopt, std::nullopt, services);
    model.scan(std::nullopt, false);
    // Being idle is not enough; the run is started only once the model holds a cleanup review.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy() && model.cleanupReview(); }, deadline));
    CacheCleanupRun run(model);
    // Connected before the run starts; `wait` then runs the event loop until the signal arrives.
    QSignalSpy finished(&run, &CacheCleanupRun::finished);
    ASSERT_TRUE(run.execute({c.selected}, true));
    ASSERT_TRUE(finished.wait(deadline));
    ASSERT_EQ(run.outcomes().size(), 1u);
    // Outcomes are nested, the selection outside and its items inside, so both levels are checked
    // before they are indexed.
    ASSERT_FALSE(run.outcomes()[0].outcomes.empty());
    EXPECT_EQ(run.outcomes()[0].outcomes[0].cacheFailure, CacheCleanupError::journal);
    EXPECT_EQ(testing::withTimes(c.original), before);
    // What the area's page shows of the run.
    for (const bool english : {true, false}) {
      // One run serves both languages, since the view is built from outcomes that are already
      // there.
      const CleanupOutcomeView outcome(english, c.category, run.outcomes(), nullptr);
      auto* failure = outcome.findChild<QLabel*>(QStringLiteral("failure"));
      ASSERT_NE(failure, nullptr);
      EXPECT_EQ(failure->text(), notRecordedText(false, english));
    }
    (void)QTest::qWaitFor([&] { return !model.busy(); }, deadline);

    const auto listed = user.listedAfterKill(c.move);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->area, c.area);
    // The record names what was moved, not what was selected: for pip the selection is
    // `cache.pip()` and the path is its `http` folder.
    EXPECT_EQ(listed->originalPath, c.original);
  }
}

TEST(AreaMoveJournal, TheApplicationsPageRemovesThroughTheUsersJournal) {
  testing::RemovalHome apps;
  UserHome user(apps.home);
  const std::string entry = apps.entry(
      "editor.desktop", "Type=Application\nName=Editor\nExec=/opt/editor/editor\n");
  ApplicationsInventoryModel model;
  std::unique_ptr<ApplicationRemovalState> removal(makeApplicationRemovalState(model));
  // Prepared once and used by both halves; it still fits the second because the refused removal
  // leaves the entry untouched.
  auto plan = [&] {
    const testing::UnguardedScope review("the review, made as its task makes it");
    return ApplicationRemoval::prepare(apps.read(entry), apps.policy());
  }();
  ASSERT_TRUE(plan);
  removal->move(*plan, true);
  // The notice is awaited too, so a state that is idle but has reported nothing doesn't end the
  // wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !removal->removing() && removal->removalNotice(); },
                              deadline));
  EXPECT_EQ(*removal->removalNotice(), notRecordedText(false, true));
  EXPECT_TRUE(removal->moveFailed());
  // The check touches the disk from the test's own thread, so it gets an unguarded scope that ends
  // with the lambda.
  EXPECT_TRUE([&] {
    const testing::UnguardedScope check("test check");
    return std::filesystem::exists(entry);
  }());

  const auto listed = user.listedAfterKill([&](const auto& hook, const std::string& journal) {
    const TrashMover mover(apps.trash(), hook);
    ApplicationRemoval::execute(
        *plan, [](const InstalledApplication&) { return false; }, mover.itemMover(), journal,
        hook);
  });
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->area, MoveArea::applications);
  EXPECT_EQ(listed->originalPath, entry);
}

}  // namespace
}  // namespace quarvel
