#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <csignal>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QuarvelBackup/PermanentRemovalFixtures.h"
#include "QuarvelTrash/MoveRecovery.h"
#include "QuarvelTrash/TrashDemoEngine.h"
#include "QuarvelTrash/TrashMoveFixtures.h"
#include "QuarvelTrash/TrashMover.h"
#include "Support/KilledMoveChecks.h"
#include "Support/ScopedVariable.h"
#include "Support/UnguardedScope.h"
#include "UI/CacheCleanup/StorageAreaView.h"
#include "UI/Shell/AppNotifications.h"
#include "UI/TrashReview/InterruptedMoveCards.h"
#include "UI/TrashReview/InterruptedMovesModel.h"
#include "UI/TrashReview/InterruptedMovesTexts.h"
#include "UI/TrashReview/InterruptedMovesView.h"
#include "UI/Window/DashboardFeatures.h"
#include "UI/Window/DashboardView.h"

// What each row of the Trash page's interrupted operations says of its
// item, and what it offers: a folder found elsewhere, one not found, a
// record that cannot be read, a deletion after a backup; a journal folder
// that takes no record; the page's top line down to the block.

namespace quarvel {
namespace {

using testing::ScopedVariable;
namespace texts = interrupted_move_texts;

using namespace interrupted_move_cards;

QWidget* cardOf(QWidget& page, const std::string& id) {
  for (QWidget* card : cardsIn(page)) {
    if (card->property("moveId").toString().toStdString() == id) return card;
  }
  return nullptr;
}

InterruptedMove row(const std::string& id, const std::string& name) {
  InterruptedMove move;
  move.id = id;
  move.itemName = name;
  move.originalPath = "/home/ana/Documentos/Proyectos/" + name;
  move.stagingPath = "/home/ana/Documentos/Proyectos/.Quarvel-Trash-" + id;
  move.recorded = true;
  return move;
}

// The kind line gives a size only for an item the listing found and
// measured; a row built from its record alone never says "0 B".
TEST(InterruptedMoveRows, TheKindLineGivesASizeOnlyForAnItemThatWasFound) {
  struct Case {
    const char* what;
    InterruptedMove::Kind kind;
    InterruptedMove::Item item;
    bool folder;
    const char* en;
    const char* es;
  };
  using Kind = InterruptedMove::Kind;
  using Item = InterruptedMove::Item;
  const Case cases[] = {
      {"staged file", Kind::holdsItem, Item::staged, false, "File · 12 KB", "Archivo · 12 KB"},
      {"folder in Trash", Kind::holdsItem, Item::inTrash, true, "Folder · 12 KB",
       "Carpeta · 12 KB"},
      {"nothing tells where", Kind::holdsItem, Item::unknown, false, "File", "Archivo"},
      {"folder nothing tells", Kind::holdsItem, Item::unknown, true, "Folder", "Carpeta"},
      {"out of reach", Kind::outOfReach, Item::unknown, true, "Folder", "Carpeta"},
      {"leftover", Kind::leftover, Item::unknown, false, "Leftover · holds nothing of yours",
       "Restos · no contiene nada tuyo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InterruptedMove move = row("66666666-6666-4666-8666-666666666666", "nota.txt");
    move.kind = c.kind;
    move.item = c.item;
    move.isDirectory = c.folder;
    EXPECT_EQ(texts::kindLine(move, true, "12 KB"), QString::fromUtf8(c.en));
    EXPECT_EQ(texts::kindLine(move, false, "12 KB"), QString::fromUtf8(c.es));
  }
}

// Each kind of row says where its item is and offers only what fits it; a
// deletion never calls itself a move to Trash nor its item whole.
TEST(InterruptedMoveRows, EachRowSaysWhereItsItemIsAndOffersWhatFitsIt) {
  InterruptedMove moved = row("11111111-1111-4111-8111-111111111111", "informe.txt");
  moved.folder = InterruptedMove::Folder::moved;
  moved.item = InterruptedMove::Item::staged;
  moved.recordedStagingPath = moved.stagingPath;
  moved.stagingPath = "/home/ana/Documentos/Proyectos-2026/.Quarvel-Trash-" + moved.id;
  moved.putBackPath = "/home/ana/Documentos/Proyectos-2026/informe.txt";
  InterruptedMove away = row("22222222-2222-4222-8222-222222222222", "fotos");
  away.kind = InterruptedMove::Kind::outOfReach;
  away.folder = InterruptedMove::Folder::unknown;
  away.isDirectory = true;
  away.whereItWas = "/home/ana/Documentos";
  InterruptedMove unread;
  unread.id = "33333333-3333-4333-8333-333333333333";
  unread.kind = InterruptedMove::Kind::unreadable;
  unread.recorded = true;
  unread.folder = InterruptedMove::Folder::unknown;
  unread.recordPath = "/home/ana/.local/share/Quarvel/Moves/" + unread.id + ".json";
  unread.whereItWas = "/home/ana/.local/share/Quarvel/Moves";
  InterruptedMove deletion = row("44444444-4444-4444-8444-444444444444", "Proyecto");
  deletion.area = MoveArea::deleteWithBackup;
  deletion.deletion = true;
  deletion.isDirectory = true;
  deletion.item = InterruptedMove::Item::staged;
  deletion.backupPath = "/media/ana/respaldo/Quarvel-Backup-55555555-5555-4555-8555-555555555555";
  deletion.backupId = "55555555-5555-4555-8555-555555555555";
  const std::vector<InterruptedMove> listed = {moved, away, unread, deletion};

  for (const bool english : {true, false}) {
    SCOPED_TRACE(english ? "English" : "Spanish");
    std::vector<std::string> putBacks;
    InterruptedMovesModel::Services services;
    services.list = [&]() -> SystemResult<RecoveryListing> {
      std::vector<InterruptedMove> left;
      for (const auto& move : listed) {
        if (std::ranges::find(putBacks, move.id) == putBacks.end()) left.push_back(move);
      }
      return RecoveryListing{left, {}, {}};
    };
    services.putBack = [&](const std::string& id) -> std::expected<void, RecoveryFailure> {
      putBacks.push_back(id);
      return {};
    };
    InterruptedMovesModel model(services);
    std::vector<std::string> revealed;
    InterruptedMovesView view(english, model, StorageAreaFormats::system(), nullptr,
                              [&](const std::string& folder) {
                                revealed.push_back(folder);
                                return true;
                              });
    view.resize(900, 1600);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(model) && cardsIn(view).size() == 4; },
                                deadline));
    // Not every row is a move to Trash whose item waits staged.
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("interruptedMovesIntroduction"))->text(),
              texts::introduction(false, english));

    QWidget& movedCard = *cardOf(view, moved.id);
    EXPECT_EQ(movedCard.findChild<QLabel*>(QStringLiteral("movedFolder"))->text(),
              texts::movedFolder(moved, english));
    EXPECT_TRUE(textOf(movedCard).contains(QString::fromStdString(moved.putBackPath)));
    EXPECT_NE(movedCard.findChild<QPushButton*>(QStringLiteral("putBack")), nullptr);

    QWidget& awayCard = *cardOf(view, away.id);
    EXPECT_EQ(awayCard.findChild<QLabel*>(QStringLiteral("outOfReach"))->text(),
              texts::outOfReach(away, english));
    EXPECT_TRUE(textOf(awayCard).contains(QString::fromStdString(away.stagingPath)));
    EXPECT_EQ(awayCard.findChild<QPushButton*>(QStringLiteral("putBack")), nullptr);
    auto* where = awayCard.findChild<QPushButton*>(QStringLiteral("showWhereItWas"));
    ASSERT_NE(where, nullptr);
    EXPECT_EQ(where->text(), texts::showWhereItWasButton(english));
    where->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !revealed.empty(); }, deadline));
    EXPECT_EQ(revealed, std::vector<std::string>{away.whereItWas});

    QWidget& unreadCard = *cardOf(view, unread.id);
    EXPECT_TRUE(textOf(unreadCard).contains(QString::fromStdString(unread.recordPath)));
    EXPECT_EQ(unreadCard.findChild<QPushButton*>(QStringLiteral("putBack")), nullptr);
    EXPECT_EQ(unreadCard.findChild<QPushButton*>(QStringLiteral("removeLeftover")), nullptr);

    QWidget& deletionCard = *cardOf(view, deletion.id);
    const QString deletionText = textOf(deletionCard);
    EXPECT_TRUE(deletionText.contains(texts::deletion(deletion, english)));
    EXPECT_TRUE(deletionText.contains(QString::fromStdString(deletion.backupPath)));
    EXPECT_TRUE(deletionText.contains(QString::fromStdString(deletion.backupId)));
    for (const char* moveToTrash : {"move to Trash", "envío a la Papelera", "outside Trash",
                                    "fuera de la Papelera"}) {
      EXPECT_FALSE(deletionText.contains(QString::fromUtf8(moveToTrash))) << moveToTrash;
    }
    QSignalSpy restore(&AppNotifications::shared(), &AppNotifications::openRestore);
    deletionCard.findChild<QPushButton*>(QStringLiteral("restoreBackup"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return restore.count() == 1; }, deadline));
    EXPECT_EQ(restore.at(0).at(0).toString().toStdString(), deletion.backupPath);

    // What is left goes back, and the page says only that.
    QSignalSpy resolved(&AppNotifications::shared(), &AppNotifications::moveResolved);
    auto* putBack = deletionCard.findChild<QPushButton*>(QStringLiteral("putBack"));
    EXPECT_EQ(putBack->text(), texts::putBackWhatIsLeftButton(english));
    putBack->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(model) && model.lastAction(); }, deadline));
    const QString done =
        view.findChild<QLabel*>(QStringLiteral("interruptedMovesStatus"))->text();
    EXPECT_EQ(done, texts::putBackDone(deletion, english));
    EXPECT_TRUE(done.contains(english ? "What was left of" : "Lo que quedaba de"));
    EXPECT_TRUE(done.contains(english ? "The backup holds all of it" : "El respaldo lo conserva"));
    ASSERT_EQ(resolved.count(), 1);
    EXPECT_EQ(resolved.at(0).at(0).toString().toStdString(), deletion.stagingPath);
    EXPECT_EQ(cardOf(view, deletion.id), nullptr);
    QThreadPool::globalInstance()->waitForDone();
  }
}

// The process's user for the window: a home of the test's own whose
// nota.txt a move killed at `staged` left in its staging folder.
struct KilledMoveHome {
  KilledMoveHome()
      : home("HOME", folder.home.path().native()),
        data("XDG_DATA_HOME", folder.home.path().native() + "/.local/share") {
    RecoverySightings::clear();
  }
  ~KilledMoveHome() { QThreadPool::globalInstance()->waitForDone(); }
  void kill() {
    const testing::UnguardedScope fixture("test fixture");
    folder.home.file("Documents/nota.txt", "mine");
    const TrashReviewPlan plan = folder.review({}, {"nota.txt"});
    ASSERT_TRUE(testing::killedAt(TrashMoveStep::staged, [&](const TrashMoveStepHook& hook) {
      const TrashMover mover(folder.trash(), hook);
      TrashDemoEngine::execute(plan, mover.itemMover(), folder.moves(), hook);
    }));
  }

  testing::PersonalFolder folder;
  ScopedVariable home;
  ScopedVariable data;
};

// The block over the user's journal, shown in a tall window.
struct ShownBlock {
  explicit ShownBlock(bool english) : view(english, model, StorageAreaFormats::system()) {
    view.resize(900, 1200);
    view.show();
  }
  bool settle() { return QTest::qWaitFor([&] { return settled(model); }, deadline); }

  InterruptedMovesModel model;
  InterruptedMovesView view;
};

// A journal folder others may write, holding a FIFO, a link and another
// user's file locked by them, all named like records: the page answers, says
// where and why no move starts, names each thing that is not a record, and
// still lists and puts back the user's own move, whatever lock is held.
TEST(InterruptedMoveRows, AJournalFolderOthersMayWriteIsNamedAndItsMovesStillPutBack) {
  KilledMoveHome user;
  ASSERT_NO_FATAL_FAILURE(user.kill());
  const testing::PersonalFolder& folder = user.folder;
  ASSERT_EQ(::chmod(folder.moves().c_str(), 0777), 0);
  const std::string fifo = folder.moves() + "/66666666-7777-4888-8999-AAAAAAAAAAAA.json";
  const std::string link = folder.moves() + "/77777777-8888-4999-8AAA-BBBBBBBBBBBB.json";
  const std::string theirs = folder.moves() + "/88888888-9999-4AAA-8BBB-CCCCCCCCCCCC.json";
  std::optional<testing::LockHeldByOtherUser> held;
  {
    const testing::UnguardedScope fixture("test fixture");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/etc/passwd", link.c_str()), 0);
    held.emplace(theirs);
  }

  for (const bool english : {true, false}) {
    SCOPED_TRACE(english ? "English" : "Spanish");
    ShownBlock block(english);
    ASSERT_TRUE(block.settle());
    InterruptedMovesModel& model = block.model;
    InterruptedMovesView& view = block.view;
    ASSERT_TRUE(model.listing()->journal.refusal);
    auto* refusal = view.findChild<QLabel*>(QStringLiteral("journalRefusal"));
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->text(), texts::journalRefusal(*model.listing()->journal.refusal, english));
    EXPECT_TRUE(refusal->text().contains(QString::fromStdString(folder.moves())));
    QStringList notRecords;
    for (const QLabel* line : view.findChildren<QLabel*>(QStringLiteral("notRecord"))) {
      notRecords << line->text();
    }
    notRecords.sort();
    QStringList expected{texts::notRecord(fifo, english), texts::notRecord(link, english),
                         texts::notRecord(theirs, english)};
    expected.sort();
    EXPECT_EQ(notRecords, expected);
    ASSERT_EQ(cardsIn(view).size(), english ? 1u : 0u);
    if (english) {
      cardsIn(view).front()->findChild<QPushButton*>(QStringLiteral("putBack"))->click();
      ASSERT_TRUE(
          QTest::qWaitFor([&] { return settled(model) && model.lastAction(); }, deadline));
      EXPECT_FALSE(model.lastAction()->failure) << static_cast<int>(model.lastAction()->failure->reason);
      EXPECT_EQ(testing::readWhole(folder.entry("nota.txt")), "mine");
    }
  }
}

// A picture of `widget` for a person to look at, when QUARVEL_TEST_GRABS
// names a folder.
void keepGrab(QWidget& widget, const char* name, bool english) {
  const QString folder = qEnvironmentVariable("QUARVEL_TEST_GRABS");
  if (folder.isEmpty()) return;
  const testing::UnguardedScope writing("test picture");
  widget.grab().save(folder + QStringLiteral("/%1-%2.png")
                                  .arg(QLatin1String(name), english ? "en" : "es"));
}

// The page's scroll area, above `widget`.
QScrollArea* scrollAreaAbove(QWidget* widget) {
  for (QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(up)) return area;
  }
  return nullptr;
}

// A journal folder that takes no record, with no interrupted move: the top
// of the Trash page at the smallest window says that nothing can start and
// leads down to the block, which says where and why.
TEST(InterruptedMoveRows, AJournalThatTakesNoRecordIsAnnouncedAtTheTopOfTheTrashPage) {
  KilledMoveHome user;
  const std::string quarvel = user.folder.home.path().native() + "/.local/share/Quarvel";
  {
    const testing::UnguardedScope fixture("test fixture");
    user.folder.home.file(".local/share/Quarvel", "not a folder");
  }
  for (const bool english : {true, false}) {
    SCOPED_TRACE(english ? "English" : "Spanish");
    DashboardFeatures features;
    auto page = std::unique_ptr<StorageAreaView>(
        qobject_cast<StorageAreaView*>(features.makeTrashPage(english, nullptr)));
    page->resize(900 - DashboardView::sidebarWidth, 600 - 180);
    page->show();
    InterruptedMovesModel& model = features.interruptedMoves();
    auto* line = page->findChild<QPushButton*>(QStringLiteral("interruptedMovesTopLine"));
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(model) && line->isVisible(); }, deadline));
    ASSERT_TRUE(model.listing()->journal.refusal);
    EXPECT_EQ(model.listing()->journal.refusal->problem, MoveJournalProblem::notFolder);
    EXPECT_TRUE(model.listing()->moves.empty());
    EXPECT_EQ(line->text(), texts::journalTopLine(english));
    auto* refusal = page->findChild<QLabel*>(QStringLiteral("journalRefusal"));
    ASSERT_NE(refusal, nullptr);
    EXPECT_TRUE(refusal->text().contains(QString::fromStdString(quarvel)));
    keepGrab(*page, "journal-top-line", english);
    QScrollArea* area = scrollAreaAbove(refusal);
    ASSERT_NE(area, nullptr);
    const auto top = [&](QWidget* widget) { return widget->mapTo(area->viewport(), QPoint()).y(); };
    EXPECT_GE(top(refusal), area->viewport()->height()) << "the refusal is below the fold at first";
    line->click();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          return top(refusal) >= 0 && top(refusal) < area->viewport()->height();
        },
        deadline))
        << top(refusal) << " of " << area->viewport()->height();
    keepGrab(*page, "journal-refusal", english);
    QThreadPool::globalInstance()->waitForDone();
  }
}

// Any number of things that are not records in a folder others may write:
// the block names the first ones and counts the rest in one line.
TEST(InterruptedMoveRows, ManyThingsThatAreNotRecordsAreNamedUpToALimitAndCounted) {
  KilledMoveHome user;
  ASSERT_NO_FATAL_FAILURE(user.kill());
  const std::string moves = user.folder.moves();
  ASSERT_EQ(::chmod(moves.c_str(), 0777), 0);
  constexpr std::size_t dropped = 2'000;
  {
    const testing::UnguardedScope fixture("test fixture");
    for (std::size_t index = 0; index < dropped; ++index) {
      user.folder.home.file(".local/share/Quarvel/Moves/dropped-" + std::to_string(index), "");
    }
  }
  for (const bool english : {true, false}) {
    SCOPED_TRACE(english ? "English" : "Spanish");
    ShownBlock block(english);
    ASSERT_TRUE(block.settle());
    const JournalState& journal = block.model.listing()->journal;
    EXPECT_EQ(journal.notRecordCount, dropped);
    ASSERT_EQ(journal.notRecords.size(), MoveJournal::notRecordsKept);
    EXPECT_EQ(block.view.findChildren<QLabel*>(QStringLiteral("notRecord")).size(),
              static_cast<qsizetype>(MoveJournal::notRecordsKept));
    auto* more = block.view.findChild<QLabel*>(QStringLiteral("moreNotRecords"));
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->text(), texts::moreNotRecords(dropped - MoveJournal::notRecordsKept, english));
    EXPECT_TRUE(more->text().contains(QStringLiteral("1980")));
    // The user's own move is still listed.
    EXPECT_EQ(cardsIn(block.view).size(), 1u);
    keepGrab(block.view, "not-records", english);
  }
}

// A listing that does not answer in time ends the block's busy state in the
// failed read's text, and its late answer changes nothing.
TEST(InterruptedMoveRows, AListingThatDoesNotAnswerEndsAsAFailedRead) {
  auto released = std::make_shared<std::promise<void>>();
  std::shared_future<void> release = released->get_future().share();
  InterruptedMovesModel::Services services;
  services.list = [release]() -> SystemResult<RecoveryListing> {
    release.wait();
    RecoveryListing listing;
    listing.moves.push_back(row("77777777-8888-4999-8AAA-BBBBBBBBBBBB", "late.txt"));
    return listing;
  };
  services.readDeadline = std::chrono::milliseconds(200);
  for (const bool english : {true, false}) {
    SCOPED_TRACE(english ? "English" : "Spanish");
    InterruptedMovesModel model(services);
    InterruptedMovesView view(english, model, StorageAreaFormats::system());
    view.resize(900, 600);
    view.show();
    ASSERT_TRUE(model.busy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy(); }, deadline));
    EXPECT_EQ(model.readError(), ETIMEDOUT);
    auto* status = view.findChild<QLabel*>(QStringLiteral("interruptedMovesStatus"));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), texts::readFailed(english));
    EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("interruptedMovesProgress"))->isVisible());
    keepGrab(view, "read-timed-out", english);
    if (!english) {
      released->set_value();
      QThreadPool::globalInstance()->waitForDone();
      QCoreApplication::processEvents();
      EXPECT_FALSE(model.listing()) << "the late answer is dropped";
      EXPECT_FALSE(model.busy());
    }
  }
}

// The folder that held the item renamed after the kill, as a person tidies
// up: the page finds the move by its folder's identity, says where that
// folder is now, and puts the item back there; the folder moved out of reach,
// the row stays with its last path.
TEST(InterruptedMoveRows, AMoveWhoseFolderWasRenamedIsListedWhereItIsNowAndPutBackThere) {
  for (const bool reachable : {true, false}) {
    SCOPED_TRACE(reachable ? "renamed" : "out of reach");
    KilledMoveHome user;
    ASSERT_NO_FATAL_FAILURE(user.kill());
    const testing::PersonalFolder& folder = user.folder;
    testing::TemporaryFolder away;
    const std::string renamed = reachable ? folder.home.path().native() + "/Papeles"
                                          : away.path().native() + "/Documents";
    testing::unguarded("test fixture",
                       [&] { std::filesystem::rename(folder.documents(), renamed); });
    for (const bool english : {false, true}) {
      SCOPED_TRACE(english ? "English" : "Spanish");
      InterruptedMovesModel model;
      InterruptedMovesView view(english, model, StorageAreaFormats::system());
      view.resize(900, 1200);
      view.show();
      ASSERT_TRUE(QTest::qWaitFor([&] { return settled(model) && cardsIn(view).size() == 1; },
                                  deadline));
      const InterruptedMove move = model.listing()->moves.front();
      EXPECT_EQ(move.originalPath, folder.entry("nota.txt"));
      QWidget& card = *cardsIn(view).front();
      if (!reachable) {
        EXPECT_EQ(move.kind, InterruptedMove::Kind::outOfReach);
        EXPECT_EQ(card.findChild<QLabel*>(QStringLiteral("outOfReach"))->text(),
                  texts::outOfReach(move, english));
        EXPECT_TRUE(textOf(card).contains(QString::fromStdString(folder.documents())));
        continue;
      }
      EXPECT_EQ(move.folder, InterruptedMove::Folder::moved);
      EXPECT_EQ(move.putBackPath, renamed + "/nota.txt");
      EXPECT_EQ(card.findChild<QLabel*>(QStringLiteral("movedFolder"))->text(),
                texts::movedFolder(move, english));
      if (!english) continue;
      card.findChild<QPushButton*>(QStringLiteral("putBack"))->click();
      ASSERT_TRUE(QTest::qWaitFor([&] { return settled(model) && model.lastAction(); }, deadline));
      ASSERT_FALSE(model.lastAction()->failure);
      EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("interruptedMovesStatus"))->text(),
                texts::putBackDone(move, english));
      EXPECT_EQ(testing::readWhole(renamed + "/nota.txt"), "mine");
      EXPECT_TRUE(cardsIn(view).empty());
    }
  }
}

// A journal folder that is a link: the page answers, names the refusal, and
// still lists the move a review of its folder met, from its receipt.
TEST(InterruptedMoveRows, AJournalFolderThatIsALinkIsNamedAndWhatReviewsMetIsStillListed) {
  KilledMoveHome user;
  ASSERT_NO_FATAL_FAILURE(user.kill());
  const testing::PersonalFolder& folder = user.folder;
  const std::vector<std::string> staging = testing::stagingFoldersIn(folder.documents());
  ASSERT_EQ(staging.size(), 1u);
  {
    const testing::UnguardedScope fixture("test fixture");
    std::filesystem::rename(folder.moves(), folder.moves() + "-real");
    std::filesystem::create_symlink(folder.moves() + "-real", folder.moves());
  }
  RecoverySightings::note(staging.front());
  for (const bool english : {true, false}) {
    SCOPED_TRACE(english ? "English" : "Spanish");
    InterruptedMovesModel model;
    InterruptedMovesView view(english, model, StorageAreaFormats::system());
    view.resize(900, 1200);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(model); }, deadline));
    ASSERT_TRUE(model.listing().has_value()) << "the list failed";
    ASSERT_TRUE(model.listing()->journal.refusal);
    EXPECT_EQ(model.listing()->journal.refusal->problem, MoveJournalProblem::link);
    auto* refusal = view.findChild<QLabel*>(QStringLiteral("journalRefusal"));
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->text(), texts::journalRefusal(*model.listing()->journal.refusal, english));
    ASSERT_EQ(cardsIn(view).size(), 1u);
    EXPECT_EQ(cardsIn(view).front()->findChild<QLabel*>(QStringLiteral("itemName"))->text(),
              QStringLiteral("nota.txt"));
  }
  RecoverySightings::clear();
}

// On a page of the smallest window the top of the Trash page says that
// interrupted operations wait below the fold, and leads there.
TEST(InterruptedMoveRows, TheTopLineOfTheTrashPageLeadsDownToTheBlock) {
  KilledMoveHome user;
  ASSERT_NO_FATAL_FAILURE(user.kill());
  for (const bool english : {true, false}) {
    SCOPED_TRACE(english ? "English" : "Spanish");
    DashboardFeatures features;
    auto page = std::unique_ptr<StorageAreaView>(
        qobject_cast<StorageAreaView*>(features.makeTrashPage(english, nullptr)));
    // The page's share of the smallest window, less the window's own header
    // and the room a read inventory takes: the block starts below the fold.
    page->resize(900 - DashboardView::sidebarWidth, 420);
    page->show();
    InterruptedMovesModel& model = features.interruptedMoves();
    auto* line = page->findChild<QPushButton*>(QStringLiteral("interruptedMovesTopLine"));
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return settled(model) && line->isVisible() && !cardsIn(*page).empty(); }, deadline));
    EXPECT_EQ(line->text(), texts::topLine(1, english));
    auto* heading = page->findChild<QLabel*>(QStringLiteral("interruptedMovesHeading"));
    ASSERT_NE(heading, nullptr);
    // The page's own scroll area: the one that holds the block.
    QScrollArea* area = nullptr;
    for (QWidget* up = heading->parentWidget(); up != nullptr && area == nullptr;
         up = up->parentWidget()) {
      area = qobject_cast<QScrollArea*>(up);
    }
    ASSERT_NE(area, nullptr);
    const auto top = [&](QWidget* widget) { return widget->mapTo(area->viewport(), QPoint()).y(); };
    EXPECT_GE(top(line), 0);
    EXPECT_LT(top(line) + line->height(), area->viewport()->height());
    QWidget* first = cardsIn(*page).front();
    EXPECT_GE(top(first), area->viewport()->height()) << "the row is below the fold at first";
    line->click();
    // The block's heading in sight, as high as the page lets it go, with its
    // first row below it.
    const auto shown = [&] {
      const bool highest = top(heading) <= 24 ||
                           area->verticalScrollBar()->value() == area->verticalScrollBar()->maximum();
      return top(heading) >= 0 && highest && top(first) < area->viewport()->height();
    };
    EXPECT_TRUE(QTest::qWaitFor(shown, deadline))
        << top(heading) << " of " << area->viewport()->height();
    QThreadPool::globalInstance()->waitForDone();
  }
}

// A deletion after a backup killed halfway: its row names the backup that
// holds all of it, and no text says the item is whole; what is left goes
// back.
class InterruptedDeletionRowTest : public testing::PermanentRemovalTest {};

TEST_F(InterruptedDeletionRowTest, ADeletionKilledHalfwayNamesItsBackupAndNeverCallsItWhole) {
  makeFolderA();
  const auto before = testing::treeOf(original("A"));
  ASSERT_EQ(testing::runInChild([&] {
              const auto result =
                  execute(testing::onStep("delete-entry", 3, [] { ::raise(SIGKILL); }));
              return result ? 0 : 1;
            }),
            252);
  std::string backup;
  for (const std::string& name : testing::namesIn(drive)) {
    if (name.starts_with(BackupManifest::folderPrefix)) backup = drive + "/" + name;
  }
  ASSERT_FALSE(backup.empty());
  const MoveRecovery recovery(moves(), home.path().native() + "/.local/share/Trash");
  InterruptedMovesModel::Services services;
  services.list = [&] { return recovery.list(); };
  services.putBack = [&](const std::string& id) { return recovery.putBack(id); };
  // Spanish first: the English pass puts what is left back.
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "English" : "Spanish");
    InterruptedMovesModel model(services);
    InterruptedMovesView view(english, model, StorageAreaFormats::system());
    view.resize(900, 1200);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(model) && cardsIn(view).size() == 1; },
                                deadline));
    QWidget& card = *cardsIn(view).front();
    const QString shown = textOf(card);
    EXPECT_TRUE(shown.contains(QString::fromStdString(backup))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromStdString(backup.substr(backup.size() - 36))));
    EXPECT_TRUE(shown.contains(english ? "Part of the item may already be deleted"
                                       : "Puede que una parte del elemento ya se haya eliminado"))
        << shown.toStdString();
    EXPECT_NE(card.findChild<QPushButton*>(QStringLiteral("restoreBackup")), nullptr);
    EXPECT_EQ(card.findChild<QPushButton*>(QStringLiteral("putBack"))->text(),
              texts::putBackWhatIsLeftButton(english));
    // Never called a move to Trash, by the row or by the block's introduction.
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("interruptedMovesIntroduction"))->text(),
              texts::introduction(false, english));
    EXPECT_FALSE(textOf(view).contains(english ? "move to Trash" : "envío a la Papelera"))
        << textOf(view).toStdString();
    if (!english) continue;
    card.findChild<QPushButton*>(QStringLiteral("putBack"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled(model) && model.lastAction(); }, deadline));
    ASSERT_FALSE(model.lastAction()->failure);
    const QString done = view.findChild<QLabel*>(QStringLiteral("interruptedMovesStatus"))->text();
    EXPECT_TRUE(done.startsWith(QStringLiteral("What was left of “A”"))) << done.toStdString();
    EXPECT_FALSE(done.startsWith(QStringLiteral("“A” is back"))) << done.toStdString();
    const auto left = testing::treeOf(original("A"));
    EXPECT_LT(left.size(), before.size());
    for (const auto& [path, what] : left) EXPECT_EQ(before.at(path), what) << path;
  }
  QThreadPool::globalInstance()->waitForDone();
}

}  // namespace
}  // namespace quarvel
