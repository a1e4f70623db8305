/*
 * Kills a move to the Trash part way in a forked child, then drives the windows that report and
 * repair it and compares the disk, the journal and the widgets with what the stop should leave.
 * Where timing, layout or a stalled mount matters, the model gets made-up services in place of a
 * real move. The usual path is review, kill, build a model and its view, wait until the model has
 * settled, click a card, wait for the last action, then look again. Models work in tasks, so each
 * check follows a wait or a state that a held task keeps still.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "QuarvelSystem/RecoveryFolderItems.h"
#include "QuarvelTrash/MoveRecovery.h"
#include "QuarvelTrash/StrandedMoves.h"
#include "QuarvelTrash/TrashMoveFixtures.h"
#include "QuarvelTrash/TrashMover.h"
#include "Support/ScopedVariable.h"
#include "UI/CacheCleanup/CleanupTexts.h"
#include "UI/CacheCleanup/StorageAreaView.h"
#include "UI/Pages/RecoveryFolderText.h"
#include "UI/RevealClick.h"
#include "UI/StalledReveal.h"
#include "UI/TrashReview/InterruptedMoveCards.h"
#include "UI/TrashReview/InterruptedMovesModel.h"
#include "UI/TrashReview/InterruptedMovesTexts.h"
#include "UI/TrashReview/InterruptedMovesView.h"
#include "UI/Window/CleaningOverviewView.h"
#include "UI/Window/DashboardFeatures.h"

// The Trash page's block of interrupted moves and the category home's line,
// over real careful moves of a home of the tests' own, each cut short by a
// child process that dies at one step.

namespace quarvel {
namespace {

using testing::PersonalFolder;
using testing::ScopedVariable;
namespace texts = interrupted_move_texts;

using namespace interrupted_move_cards;

// HOME and the data folder are process-wide, and so is the store behind RecoverySightings, so the
// fixture sets or clears them for each test. The tests that kill a move leave its staging folder
// in Documents and its record under moves().
class InterruptedMovesTest : public ::testing::Test {
 protected:
  // Both variables are built from folder's path, so folder has to be declared before them.
  // XDG_DATA_HOME is set as well as HOME, since a value inherited from the user's session would
  // lead the journal out of the temporary home.
  InterruptedMovesTest()
      : homeVariable("HOME", folder.home.path().native()),
        dataVariable("XDG_DATA_HOME", folder.home.path().native() + "/.local/share") {
    // Closes the scope that setUp opened before folder was built. From here on the test bodies run
    // outside it and open short scopes of their own around direct file work.
    setUp.end();
    // Cleared at both ends, so a sighting from one test can't answer for a folder in the next.
    RecoverySightings::clear();
  }
  ~InterruptedMovesTest() override {
    // The destructor body runs before the members are destroyed, so a task still in the pool
    // finishes while its folder and the two variables exist.
    QThreadPool::globalInstance()->waitForDone();
    RecoverySightings::clear();
  }

  // Has to agree with the XDG_DATA_HOME set in the constructor: the killed child writes here, and
  // the clearing steps read from here.
  std::string moves() const { return folder.home.path().native() + "/.local/share/Quarvel/Moves"; }

  // A folder of Documents with two files, reviewed for the Trash.
  TrashReviewPlan reviewed(const std::string& name) {
    // Lives until the return, so it covers the making of both files and the review itself.
    const testing::UnguardedScope review("the review, made as its task makes it");
    // Two files, one of them in a subfolder, make the item a folder, which is why its card is
    // expected to say Folder or Carpeta.
    folder.home.file("Documents/" + name + "/a.txt", "first");
    folder.home.file("Documents/" + name + "/sub/b.txt", "second");
    return folder.review({name}, {});
  }

  // The careful move of the plan's entries, recorded in the user's journal,
  // in a child that dies the moment `step` is reached.
  void moveKilledAt(const TrashReviewPlan& plan, TrashMoveStep step) {
    // The child gets its own copy of the plan and the fixture, while the disk is shared, so what
    // it moved before dying is what the parent then finds.
    const pid_t child = ::fork();
    if (child == 0) {
      // Leaves through _exit, which runs no destructors or exit handlers: the child must not
      // remove the home that the parent still uses, and a sudden death must not tidy the staging
      // folder.
      const auto die = [step](TrashMoveStep reached) {
        if (reached == step) ::_exit(9);
      };
      // The same callback goes to the mover and to execute, so the child dies whichever of them
      // reports the step.
      const TrashMover mover(folder.trash(), die);
      // If the step is never reached the move runs to its end and the child exits with 0, which
      // the parent tells apart from 9.
      TrashDemoEngine::execute(plan, mover.itemMover(), moves(), die);
      ::_exit(0);
    }
    int status = 0;
    // A failed ASSERT returns from this helper alone and the calling test goes on; the tests then
    // assert that exactly one staging folder exists, or check the count shown.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED comes first; a child
    // ended by a signal fails here too.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << status;
  }

  // Declared first so that its scope is open while folder creates its files; members are built in
  // the order of declaration.
  testing::UnguardedSetUp setUp{"the fixture's home"};
  PersonalFolder folder;
  ScopedVariable homeVariable;
  ScopedVariable dataVariable;
};

// The time as whole nanoseconds, so that a change of less than a second shows: 5 s and 20 ns give
// 5000000020. lstat reads a link itself and not its target, and -1 stands for a path that can't be
// read.
std::int64_t modifiedNanos(const std::string& path) {
  const testing::UnguardedScope check("test check");
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return -1;
  return status.st_mtim.tv_sec * 1'000'000'000LL + status.st_mtim.tv_nsec;
}

// The page is made without a parent, so the returned pointer owns it. The cast gives null for
// another widget type, and the next line would then fail. Callers declare features before the
// page, so the page goes first.
std::unique_ptr<StorageAreaView> shownTrashPage(DashboardFeatures& features, bool english) {
  auto page = std::unique_ptr<StorageAreaView>(
      qobject_cast<StorageAreaView*>(features.makeTrashPage(english, nullptr)));
  page->resize(1000, 1400);
  page->show();
  return page;
}

// Each round ends with its move put back or its leftover removed, which lets the next round count
// on finding a single staging folder.
TEST_F(InterruptedMovesTest, TheTrashPageListsAMoveKilledAtEachStepAndPutsBackOrClearsIt) {
  struct Case {
    TrashMoveStep step;
    bool holdsItem;  // else the staging folder is a leftover and the item stayed or reached Trash
    InterruptedMove::Item place;  // where the row says the item is
  };
  using Item = InterruptedMove::Item;
  // In the order of the move. The item is in its place for the first two, in the staging folder
  // for the next three and in the Trash after the last, so the three in the middle offer a
  // put-back and the others a removal.
  const std::vector<Case> cases = {
      {TrashMoveStep::stagingCreated, false, Item::inPlace},
      {TrashMoveStep::receiptWritten, false, Item::inPlace},
      {TrashMoveStep::staged, true, Item::staged},
      {TrashMoveStep::beforeMover, true, Item::staged},
      {TrashMoveStep::trashInfoWritten, true, Item::staged},
      {TrashMoveStep::afterMover, false, Item::inTrash},
  };
  int index = 0;
  for (const Case& c : cases) {
    // Alternating by position still shows both buttons in both languages: put-back at 2, 3 and 4
    // is English, Spanish, English, and removal at 0, 1 and 5 is English, Spanish, Spanish.
    const bool english = index % 2 == 0;
    // The index goes up only after the language was chosen from it, so report-0 is English and
    // report-1 Spanish.
    const std::string name = "report-" + std::to_string(index++);
    SCOPED_TRACE(std::string(toString(c.step)) + (english ? " English" : " Spanish"));
    const std::string original = folder.entry(name);
    const auto plan = reviewed(name);
    // Taken after the review has made the files and before the child touches them; these two
    // values are what the item must match when it is back.
    const auto before =
        testing::unguarded("test check", [&] { return testing::contentsOf(original); });
    const std::int64_t modified = modifiedNanos(original);
    moveKilledAt(plan, c.step);
    const auto staging = testing::stagingFoldersIn(folder.documents());
    ASSERT_EQ(staging.size(), 1u);

    // Made after the child has died, so the first reading of the list already finds the move.
    DashboardFeatures features;
    auto page = shownTrashPage(features, english);
    InterruptedMovesModel& model = features.interruptedMoves();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return settled(model) && cardsIn(*page).size() == 1; }, deadline));
    QWidget& card = *cardsIn(*page).front();
    const QString shown = textOf(card);
    EXPECT_TRUE(shown.contains(QString::fromStdString(name))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromStdString(original))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromStdString(staging.front()))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(english ? "Started: " : "Iniciado: ")) << shown.toStdString();
    EXPECT_TRUE(textOf(*page).contains(texts::heading(english)));
    // Where the item is now, and an introduction true of this row.
    ASSERT_EQ(model.listing()->moves.size(), 1u);
    // Refers into the model's current listing. It and the card are used only up to the click,
    // because the list is read again after the action.
    const InterruptedMove& listed = model.listing()->moves.front();
    EXPECT_EQ(listed.item, c.place);
    EXPECT_EQ(card.findChild<QLabel*>(QStringLiteral("itemPlace"))->text(),
              texts::place(listed, english));
    if (c.place == Item::inTrash) {
      EXPECT_TRUE(shown.contains(QString::fromStdString(listed.trashName))) << shown.toStdString();
    }
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("interruptedMovesIntroduction"))->text(),
              texts::introduction(c.holdsItem, english));

    auto* putBack = card.findChild<QPushButton*>(QStringLiteral("putBack"));
    auto* removeLeftover = card.findChild<QPushButton*>(QStringLiteral("removeLeftover"));
    // A card has exactly one of the two buttons: a staged item can be put back, while an empty
    // leftover can only be removed.
    ASSERT_EQ(putBack != nullptr, c.holdsItem);
    ASSERT_EQ(removeLeftover != nullptr, !c.holdsItem);
    if (c.holdsItem) {
      EXPECT_TRUE(shown.contains(english ? "Folder · " : "Carpeta · ")) << shown.toStdString();
      EXPECT_EQ(putBack->text(), texts::putBackButton(english));
      putBack->click();
    } else {
      EXPECT_TRUE(shown.contains(texts::leftoverNote(english))) << shown.toStdString();
      removeLeftover->click();
    }
    // Settled alone would also hold for a model that had done nothing; lastAction shows that the
    // click led to a finished action.
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(model) && model.lastAction().has_value(); },
                                deadline));
    EXPECT_FALSE(model.lastAction()->failure.has_value());

    // The list is read again and is empty: the block shows only what was done.
    EXPECT_TRUE(cardsIn(*page).empty());
    EXPECT_FALSE(textOf(*page).contains(texts::heading(english)));
    const QString status =
        page->findChild<QLabel*>(QStringLiteral("interruptedMovesStatus"))->text();
    EXPECT_EQ(status,
              c.holdsItem ? texts::putBackDone(name, english) : texts::leftoverRemoved(english));
    EXPECT_TRUE(testing::stagingFoldersIn(folder.documents()).empty());
    // The journal's record has to go along with the staging folder, or the same move would be
    // listed again.
    EXPECT_TRUE(testing::namesIn(moves()).empty());
    if (c.step != TrashMoveStep::afterMover) {
      // Back, or never gone: byte for byte, with its modification time.
      EXPECT_EQ(testing::unguarded("test check", [&] { return testing::contentsOf(original); }),
                before);
      EXPECT_EQ(modifiedNanos(original), modified);
      // The Trash must not list the original path. After trashInfoWritten this also asks that
      // putting the item back leaves no entry for it.
      EXPECT_EQ(testing::trashList(folder.home.path().native()).first.find(original),
                std::string::npos);
    }
    if (c.step == TrashMoveStep::afterMover) {
      // The item reached the Trash; removing the leftover left it there.
      EXPECT_FALSE(testing::unguarded("test check", [&] { return testing::exists(original); }));
      EXPECT_NE(testing::trashList(folder.home.path().native()).first.find(original),
                std::string::npos);
    }
  }
}

// The two languages use different names and the first round clears up after itself, so neither
// finds the other's files.
TEST_F(InterruptedMovesTest, ANameTakenMovesNothingSaysWhyAndOffersTheFolder) {
  for (const bool english : {true, false}) {
    SCOPED_TRACE(english ? "English" : "Spanish");
    const std::string name = english ? "taken-en" : "taken-es";
    const auto plan = reviewed(name);
    moveKilledAt(plan, TrashMoveStep::staged);
    const auto staging = testing::stagingFoldersIn(folder.documents());
    ASSERT_EQ(staging.size(), 1u);
    // The name is free to take because the child died after the folder had gone to staging; this
    // plain file now stands where the put-back would have to land.
    folder.home.file("Documents/" + name, "someone else's");

    // Built without services, so it reads the journal that the child wrote in the fixture's home.
    InterruptedMovesModel model;
    std::vector<std::string> revealed;
    // The last argument replaces the file manager: it notes the path and reports success, so the
    // test sees which folder would have been opened.
    InterruptedMovesView view(english, model, StorageAreaFormats::system(), nullptr,
                              [&](const std::string& path) {
                                revealed.push_back(path);
                                return true;
                              });
    view.resize(900, 900);
    view.show();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return settled(model) && cardsIn(view).size() == 1; }, deadline));
    cardsIn(view).front()->findChild<QPushButton*>(QStringLiteral("putBack"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(model) && model.lastAction().has_value(); },
                                deadline));
    ASSERT_TRUE(model.lastAction()->failure.has_value());
    EXPECT_EQ(model.lastAction()->failure->reason, RecoveryRefusal::nameTaken);

    // Nothing moved: the other file keeps the name, the item stays staged
    // and listed.
    EXPECT_EQ(testing::readWhole(folder.entry(name)), "someone else's");
    EXPECT_EQ(testing::readWhole(staging.front() + "/" + name + "/a.txt"), "first");
    EXPECT_EQ(cardsIn(view).size(), 1u)
        << model.listing()->moves.size() << " " << model.readError().value_or(0) << " "
        << textOf(view).toStdString();
    // The refusal stands by its own row and names its item.
    EXPECT_FALSE(view.findChild<QLabel*>(QStringLiteral("interruptedMovesStatus"))->isVisible());
    // Looked up afresh, as the card clicked earlier may have been replaced when the list was read
    // again.
    QWidget& card = *cardsIn(view).front();
    auto* refusal = card.findChild<QLabel*>(QStringLiteral("refusal"));
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->text(), texts::refusal(RecoveryRefusal::nameTaken, name, english));
    EXPECT_TRUE(refusal->text().contains(QString::fromStdString(name)));
    auto* reveal = card.findChild<QPushButton*>(QStringLiteral("revealRefused"));
    ASSERT_NE(reveal, nullptr);
    EXPECT_EQ(reveal->text(), texts::revealButton(english));
    ASSERT_TRUE(testing::clickReveal(reveal));
    // The folder that holds the taken name is opened, not the staging folder and not the item.
    EXPECT_EQ(revealed, std::vector<std::string>{folder.documents()});

    // Cleared for the next language.
    const testing::UnguardedScope clear("the test's clearing");
    // The other file goes first, since the put-back would be refused again while it holds the
    // name.
    std::filesystem::remove(folder.entry(name));
    // The last 36 characters of a staging path are the move's id: 32 hex digits and 4 hyphens
    // after ".Quarvel-Trash-". A shorter path would make substr throw.
    ASSERT_TRUE(MoveRecovery(moves(), folder.trash())
                    .putBack(staging.front().substr(staging.front().size() - 36)));
    std::filesystem::remove_all(folder.entry(name));
  }
}

TEST_F(InterruptedMovesTest, TheBlockShowsItsBusyStateAndActsOnceWhileWorkRunsInATask) {
  // Set by the test and read by the task on another thread, hence atomic. While it is true the
  // list service doesn't return, which freezes the model in its busy state.
  std::atomic<bool> hold{true};
  std::atomic<int> putBacks{0};
  InterruptedMove move;
  move.id = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
  move.itemName = "notes.txt";
  move.originalPath = folder.entry("notes.txt");
  move.stagingPath = folder.documents() + "/.Quarvel-Trash-" + move.id;
  move.item = InterruptedMove::Item::staged;
  InterruptedMovesModel::Services services;
  services.list = [&]() -> SystemResult<RecoveryListing> {
    while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return RecoveryListing{{move}, {}};
  };
  // Counts its calls and refuses with an empty folder, the case in which the card has nothing to
  // reveal.
  services.putBack = [&](const std::string&) -> std::expected<void, RecoveryFailure> {
    ++putBacks;
    return std::unexpected(RecoveryFailure{RecoveryRefusal::running, 0, {}});
  };
  InterruptedMovesModel model(services);
  InterruptedMovesView view(false, model, StorageAreaFormats::system());
  view.show();
  auto* progress = view.findChild<QWidget*>(QStringLiteral("interruptedMovesProgress"));
  // Needs no wait: the reading has begun and can't end while hold is true.
  EXPECT_TRUE(model.busy());
  EXPECT_TRUE(progress->isVisible());
  EXPECT_TRUE(textOf(view).contains(texts::reading(false)));
  hold = false;
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled(model); }, deadline));
  EXPECT_FALSE(progress->isVisible());
  ASSERT_EQ(cardsIn(view).size(), 1u);
  EXPECT_TRUE(textOf(*cardsIn(view).front()).contains(QStringLiteral("Archivo · ")));

  // The put-back service doesn't look at hold and returns at once; it is the reading of the list
  // that follows which is kept from ending.
  hold = true;
  auto* putBack = cardsIn(view).front()->findChild<QPushButton*>(QStringLiteral("putBack"));
  putBack->click();
  putBack->click();  // the second click finds the model busy
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.acting(); }, deadline));
  EXPECT_TRUE(progress->isVisible());
  EXPECT_TRUE(textOf(view).contains(texts::working(false)));
  for (QWidget* card : cardsIn(view)) {
    EXPECT_FALSE(card->findChild<QPushButton*>(QStringLiteral("putBack"))->isEnabled());
  }
  hold = false;
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled(model) && model.lastAction(); }, deadline));
  // Two clicks, one call: the second was dropped and not queued for later.
  EXPECT_EQ(putBacks, 1);
  ASSERT_EQ(cardsIn(view).size(), 1u);
  EXPECT_EQ(cardsIn(view).front()->findChild<QLabel*>(QStringLiteral("refusal"))->text(),
            texts::refusal(RecoveryRefusal::running, "notes.txt", false));
  // No folder to show: no button.
  EXPECT_EQ(cardsIn(view).front()->findChild<QPushButton*>(QStringLiteral("revealRefused")),
            nullptr);
}

// Eight cards under a tall filler make a page far longer than its window, so the outcome for the
// last card could easily appear out of sight.
TEST_F(InterruptedMovesTest, AnActionsOutcomeIsScrolledIntoSightOfTheUserWhoPressedALowCard) {
  std::vector<InterruptedMove> listed;
  for (int index = 0; index < 8; ++index) {
    InterruptedMove move;
    move.id = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F" + std::to_string(index);
    move.itemName = "notes-" + std::to_string(index) + ".txt";
    move.originalPath = folder.entry(move.itemName);
    move.stagingPath = folder.documents() + "/.Quarvel-Trash-" + move.id;
    listed.push_back(move);
  }
  InterruptedMovesModel::Services services;
  services.list = [&]() -> SystemResult<RecoveryListing> { return RecoveryListing{listed, {}}; };
  // Refuses whatever id it is given, so the refusal under the last card shows that the view ties
  // the answer to the row that was pressed.
  services.putBack = [&](const std::string&) -> std::expected<void, RecoveryFailure> {
    return std::unexpected(RecoveryFailure{RecoveryRefusal::nameTaken, 0, folder.documents()});
  };
  InterruptedMovesModel model(services);

  // The Trash page's guide and inventory above the block, in a page that
  // scrolls.
  QScrollArea page;
  page.setWidgetResizable(true);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  auto* above = new QWidget(content);
  // Taller than the 500 pixel page, so the block starts below the visible part and a jump back to
  // the top would hide it.
  above->setMinimumHeight(900);
  column->addWidget(above);
  auto* view = new InterruptedMovesView(true, model, StorageAreaFormats::system(), content);
  column->addWidget(view);
  // The page takes ownership of content and, through it, of the view. As page is declared after
  // model, the view is destroyed before the model it shows.
  page.setWidget(content);
  page.resize(900, 500);
  page.show();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return settled(model) && cardsIn(*view).size() == listed.size(); }, deadline));
  // Lets pending layout events run, so that the scroll bar's maximum takes in all eight cards
  // before it is used.
  QTest::qWait(0);
  page.verticalScrollBar()->setValue(page.verticalScrollBar()->maximum());

  cardsIn(*view).back()->findChild<QPushButton*>(QStringLiteral("putBack"))->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled(model) && model.lastAction(); }, deadline));
  // The refusal stands by the row that was pressed, in sight.
  QLabel* refusal = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // Searched again on each poll, because the cards may be rebuilt between two of them.
        refusal = cardsIn(*view).back()->findChild<QLabel*>(QStringLiteral("refusal"));
        return refusal != nullptr;
      },
      deadline));
  const auto refusalInSight = [&] {
    // isVisible stays true for a label scrolled out of view, so its rectangle is compared in
    // viewport coordinates and must fit entirely. In a viewport 480 high, a label 20 high at y 470
    // would reach row 489 and fail.
    const QRect shown(refusal->mapTo(page.viewport(), QPoint(0, 0)), refusal->size());
    return refusal->isVisible() && page.viewport()->rect().contains(shown);
  };
  // Waits again, as the scrolling may come some time after the label exists.
  EXPECT_TRUE(QTest::qWaitFor(refusalInSight, deadline))
      << page.verticalScrollBar()->value() << " of " << page.verticalScrollBar()->maximum();
  EXPECT_EQ(refusal->text(), texts::refusal(RecoveryRefusal::nameTaken, "notes-7.txt", true));
}

// No move was run in this home. The reading must still succeed with an empty listing, and neither
// a heading nor the reading text may remain.
TEST_F(InterruptedMovesTest, AnEmptyListShowsNothing) {
  InterruptedMovesModel model;
  InterruptedMovesView view(false, model, StorageAreaFormats::system());
  view.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled(model); }, deadline));
  EXPECT_TRUE(model.listing()->moves.empty());
  EXPECT_TRUE(textOf(view).isEmpty()) << textOf(view).toStdString();
}

// Both steps leave the item in staging, so both moves count. Nothing is put back inside the loop,
// and each language therefore reads the same two.
TEST_F(InterruptedMovesTest, TheCategoryHomeCountsWhatWasLeftOutsideTrashAndOpensIt) {
  moveKilledAt(reviewed("one"), TrashMoveStep::staged);
  moveKilledAt(reviewed("two"), TrashMoveStep::beforeMover);
  for (const bool english : {true, false}) {
    SCOPED_TRACE(english ? "English" : "Spanish");
    InterruptedMovesModel model;
    std::vector<CleaningCategory> opened;
    CleaningOverviewView home(english,
                              [&](CleaningCategory category) { opened.push_back(category); });
    home.resize(900, 900);
    home.show();
    auto* line = home.findChild<QPushButton*>(QStringLiteral("interruptedMovesLine"));
    ASSERT_NE(line, nullptr);
    // The line exists from the start but stays hidden until a watched model reports something.
    EXPECT_FALSE(line->isVisible());
    home.watchInterruptedMoves(model);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(model); }, deadline));
    ASSERT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), texts::homeLine(2, 0, english));
    // Checks the number on its own, in a form that both languages share, beside the comparison
    // with the text function.
    EXPECT_TRUE(line->text().contains(QStringLiteral(": 2.")));
    line->click();
    EXPECT_EQ(opened, std::vector<CleaningCategory>{CleaningCategory::trash});
  }

  // With nothing left outside the Trash, the home says nothing.
  testing::unguarded("the test's clearing", [&] {
    for (const auto& staging : testing::stagingFoldersIn(folder.documents())) {
      // A failed ASSERT in the lambda leaves the lambda and not the test; the hidden line checked
      // below would then fail as well.
      ASSERT_TRUE(
          MoveRecovery(moves(), folder.trash()).putBack(staging.substr(staging.size() - 36)));
    }
  });
  InterruptedMovesModel model;
  CleaningOverviewView home(true, [](CleaningCategory) {});
  home.show();
  home.watchInterruptedMoves(model);
  ASSERT_TRUE(QTest::qWaitFor([&] { return settled(model); }, deadline));
  EXPECT_FALSE(home.findChild<QPushButton*>(QStringLiteral("interruptedMovesLine"))->isVisible());
}

TEST_F(InterruptedMovesTest, AnAreaNoticeNamesTheItemThePageThatPutsItBackAndWhyRowsAreOff) {
  moveKilledAt(reviewed("thesis"), TrashMoveStep::staged);
  const auto staging = testing::stagingFoldersIn(folder.documents());
  ASSERT_EQ(staging.size(), 1u);
  // This store is shared by the whole process; emptied here, it can't supply a name left by an
  // earlier test.
  RecoveryFolderItems::clear();
  // The area's review, in its task, reads which item the folder holds.
  const auto stranded = testing::unguarded(
      "the area's review, as its task runs it", [&] { return StrandedMoves::find(folder.documents()); });
  ASSERT_TRUE(stranded.has_value());
  ASSERT_EQ(stranded->recoveryFolders, staging);
  for (const bool english : {true, false}) {
    SCOPED_TRACE(english ? "English" : "Spanish");
    // The call passes just the folder's path, which doesn't contain the name, so "thesis" has to
    // come from what was learnt about that folder.
    const QString notice = recoveryFolderText(staging.front(), english);
    EXPECT_TRUE(notice.contains(english ? QStringLiteral("left “thesis” outside Trash")
                                        : QStringLiteral("dejó «thesis» fuera de la Papelera")))
        << notice.toStdString();
    EXPECT_TRUE(notice.contains(QString::fromStdString(staging.front())));
    EXPECT_TRUE(notice.contains(english ? QStringLiteral("from the Trash page")
                                        : QStringLiteral("desde la página Papelera")));
    EXPECT_TRUE(notice.contains(english
                                    ? QStringLiteral("nothing beside that folder can be selected")
                                    : QStringLiteral("no se puede seleccionar nada junto a esa "
                                                     "carpeta")));
    // The clean-up pages give the same notice for a row blocked beside it.
    const CacheCleanupBlock block({}, CacheCleanupError::recoveryFolder, staging.front());
    EXPECT_EQ(cleanup_texts::blockReason(block, CleaningCategory::python, english), notice);
    EXPECT_EQ(cleanup_texts::reviewReason(block, english), notice);
  }
  RecoveryFolderItems::clear();
}

// The folder of a refusal on a mount that never answers, or answers late:
// the block checks it in a task while the window goes on.
TEST(InterruptedMovesRevealTest, TheFolderOfARefusalOnAStalledMountIsCheckedInATask) {
  // Kept outside the lambda, so the button it returns is still alive while the helper clicks it
  // and watches the window.
  std::unique_ptr<InterruptedMovesView> view;
  std::unique_ptr<InterruptedMovesModel> model;
  testing::expectRevealOverStalledMounts(
      [&](const std::string& folder, const FileManagerCalls& calls) -> testing::RevealPage {
        InterruptedMove move;
        move.id = "5A1F0C7E-0000-4000-8000-000000000001";
        move.itemName = "a.txt";
        move.originalPath = folder + "/a.txt";
        move.stagingPath = folder + "/.Quarvel-Trash-" + move.id;
        InterruptedMovesModel::Services services;
        // Captures by value, as does the put-back below: move and folder belong to the lambda
        // call, while the model keeps the services after it has returned.
        services.list = [move]() -> SystemResult<RecoveryListing> {
          return RecoveryListing{{move}, {}};
        };
        services.putBack = [folder](const std::string&) -> std::expected<void, RecoveryFailure> {
          return std::unexpected(RecoveryFailure{RecoveryRefusal::nameTaken, 0, folder});
        };
        // The old view refers to the old model, so it has to go before the model is replaced.
        view.reset();
        model = std::make_unique<InterruptedMovesModel>(std::move(services));
        // The reveal service is built once and kept inside the callback, and it works through the
        // calls that the helper handed in, not the desktop's file manager.
        view = std::make_unique<InterruptedMovesView>(
            true, *model, StorageAreaFormats::system(), nullptr,
            [service = fileManagerService(RevealTarget::folder, RevealStyle::openFolder, calls)](
                const std::string& shown) { return service(shown, {}); });
        view->resize(900, 900);
        view->show();
        // An ASSERT can't be used in a lambda that returns a value, so a wait that runs out gives
        // back an empty page instead.
        if (!QTest::qWaitFor([&] { return settled(*model) && cardsIn(*view).size() == 1; },
                             deadline)) {
          return {};
        }
        cardsIn(*view).front()->findChild<QPushButton*>(QStringLiteral("putBack"))->click();
        if (!QTest::qWaitFor([&] { return settled(*model) && model->lastAction().has_value(); },
                             deadline)) {
          return {};
        }
        // The refusal stands by its row, with the folder it is about.
        return {view->findChild<QPushButton*>(QStringLiteral("revealRefused")), folder};
      },
      "ShowFolders");
}

}  // namespace
}  // namespace quarvel
