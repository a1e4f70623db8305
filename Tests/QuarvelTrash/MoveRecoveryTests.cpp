/*
 * The recovery tests build a home in a temporary folder, bring a move into a half-done state there
 * and ask a MoveRecovery what it finds and what it agrees to do. That state comes from a child
 * process that exits or waits at a chosen step, or from a staging folder and receipt written by
 * hand. Move and recovery share nothing but the disk: the journal records, the staging folder and
 * the Trash's info and files folders. A hand-made staging folder has no journal record, so its
 * path must be passed as a sighting to be found. The remaining tests run the mover or the engine
 * directly and check what they report against what lies on disk.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "QuarvelSystem/RecoveryFolder.h"
#include "QuarvelTrash/MoveJournal.h"
#include "QuarvelTrash/MoveRecovery.h"
#include "QuarvelTrash/StrandedMoves.h"
#include "QuarvelTrash/TrashDemoEngine.h"
#include "QuarvelTrash/TrashMover.h"
#include "Support/KilledMoveChecks.h"
#include "Support/TemporaryFolder.h"
#include "TrashMoveFixtures.h"

// Moves cut short at each step, and what the recovery list, Put back and
// Remove leftover make of them, in homes of the tests' own.

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using testing::PersonalFolder;
using testing::TemporaryFolder;

// Shared by the hand-made staging folders, their info files and the recovery calls, so that all of
// them speak of one move. It has the 36 characters of a UUID, the length the tests cut from a
// record's file name.
constexpr const char* someId = "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9";

using testing::withTimes;

struct Home : PersonalFolder {
  // A new object for each call, so an answer can only come from what is on disk at that moment.
  // Without sightings the recovery has the journal alone to go by.
  MoveRecovery recovery(std::vector<std::string> sightings = {}) const {
    return MoveRecovery(moves(), trash(), std::move(sightings));
  }
  // The output of trash-list without its exit status; tests that check the status call trashList
  // themselves.
  std::string listed() const { return testing::trashList(home.path()).first; }
};

// Moves the reviewed items to the Trash in a child that dies at `step`.
void moveKilledAt(const Home& home, const TrashReviewPlan& plan, TrashMoveStep step) {
  // The move dies in a process of its own while the parent keeps its Home. The child leaves by
  // _exit, so no destructor runs in it: neither the mover nor the copied Home can tidy up what a
  // real kill would leave.
  const pid_t child = ::fork();
  if (child == 0) {
    const TrashMoveStepHook hook = [step](TrashMoveStep reached) {
      if (reached == step) ::_exit(9);
    };
    // The mover and the engine get the same hook, so the step ends the child whichever of the two
    // reports it.
    const TrashMover mover(home.trash(), hook);
    TrashDemoEngine::execute(plan, mover.itemMover(), home.moves(), hook);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // 9 proves that the step was reached. A move that ran to its end without passing it exits with
  // 0, and a crash fails WIFEXITED.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << status;
}

// Also inside a set-group-ID folder (a group's shared project folder),
// whose bit a staging folder made there takes: it is still the move's own
// private folder, which the area's review finds, the list names once, and
// Put back or Remove leftover clear.
TEST(MoveRecovery, AMoveKilledAtEachStepIsListedAndPutBackWhole) {
  for (const auto& [setGroupId, c] : testing::alsoInSetGroupIdFolder(testing::captureKillCases())) {
    SCOPED_TRACE(std::string(toString(c.step)) + (setGroupId ? " in a set-group-ID folder" : ""));
    Home home;
    home.home.file("Documents/Fotos/a.jpg", "jpeg");
    home.home.file("Documents/Fotos/viaje/b.jpg", "more");
    if (setGroupId) {
      // 02700 is the set-group-ID bit with full access for the owner alone. It must be set before
      // the move, because a folder takes the bit from its parent when it is created.
      ASSERT_EQ(::chmod(home.documents().c_str(), 02700), 0);
    }
    // Taken before anything moves, since expectRecovered needs the untouched tree and its times to
    // compare with.
    const auto before = withTimes(home.entry("Fotos"));
    const TrashReviewPlan plan = home.review({"Fotos"}, {});
    ASSERT_TRUE(testing::killedAt(c.step, [&](const TrashMoveStepHook& hook) {
      const TrashMover mover(home.trash(), hook);
      TrashDemoEngine::execute(plan, mover.itemMover(), home.moves(), hook);
    }));
    // Here no staging folder is there to examine, and the at(0) below would throw, so the case
    // goes straight to its recovery.
    if (c.noFolder) {
      testing::expectRecovered(home.moves(), home.trash(), home.home.path(), home.entry("Fotos"),
                               MoveArea::trashReview, before, c);
      continue;
    }

    const std::string staging = testing::stagingFoldersIn(home.documents()).at(0);
    struct stat stagingStatus {};
    ASSERT_EQ(::stat(staging.c_str(), &stagingStatus), 0);
    // Makes sure the case is the one intended: the staging folder really took the bit from
    // Documents, or really lacks it.
    ASSERT_EQ((stagingStatus.st_mode & S_ISGID) != 0, setGroupId);
    const int documents = ::open(home.documents().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const auto found = RecoveryFolder::find(documents);
    ::close(documents);
    ASSERT_TRUE(found);
    // The one folder falls into exactly one of the two groups: with the item inside it is 1
    // recovery and 0 leftovers, without it 0 and 1.
    EXPECT_EQ(found->recovery.size() + found->leftovers.size(), 1u);
    EXPECT_EQ(found->recovery.size(), c.holdsItem ? 1u : 0u);

    // The move is now known twice, from its journal record and from the sighting. The list must
    // join the two, which the size of 1 below checks.
    const auto listing = home.recovery({staging}).list();
    ASSERT_TRUE(listing);
    EXPECT_TRUE(listing->changed.empty());
    ASSERT_EQ(listing->moves.size(), 1u);
    const InterruptedMove& move = listing->moves.front();
    // An area page's notice reads the same of the one folder.
    EXPECT_EQ(home.recovery().describe(move.stagingPath), move);
    EXPECT_EQ(move.itemName, "Fotos");
    EXPECT_TRUE(move.isDirectory);
    // The size counts files in nested folders too: "jpeg" and "more" are 4 bytes each, which gives
    // 8. An empty staging folder counts 0.
    EXPECT_EQ(move.bytes, c.holdsItem ? 8u : 0u);
    ASSERT_TRUE(move.startedAt);
    EXPECT_LE(*move.startedAt, ::time(nullptr));
    // Each action refuses the other kind.
    if (c.holdsItem) {
      EXPECT_EQ(home.recovery().removeLeftover(move.id).error().reason,
                RecoveryRefusal::notLeftover);
    } else {
      EXPECT_EQ(home.recovery().putBack(move.id).error().reason,
                c.step == TrashMoveStep::stagingCreated ? RecoveryRefusal::receiptElsewhere
                                                        : RecoveryRefusal::noItem);
    }
    // Runs last because it carries out the recovery. It also shows that the refused action above
    // changed nothing, as the whole tree must still come back.
    testing::expectRecovered(home.moves(), home.trash(), home.home.path(), home.entry("Fotos"),
                             MoveArea::trashReview, before, c);
  }
}

TEST(MoveRecovery, PutBackOverATakenNameMovesNothingAndSaysWhere) {
  Home home;
  home.home.file("Documents/nota.txt", "mine");
  // At this step the item still lies in the staging folder, so its old name in Documents is free
  // for the newer file written next.
  moveKilledAt(home, home.review({}, {"nota.txt"}), TrashMoveStep::trashInfoWritten);
  home.home.file("Documents/nota.txt", "a newer one");
  const auto listing = home.recovery().list();
  ASSERT_TRUE(listing);
  ASSERT_EQ(listing->moves.size(), 1u);

  const auto refused = home.recovery().putBack(listing->moves.front().id);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().reason, RecoveryRefusal::nameTaken);
  EXPECT_EQ(refused.error().folder, home.documents());
  EXPECT_EQ(testing::readWhole(home.entry("nota.txt")), "a newer one");
  EXPECT_EQ(testing::readWhole(listing->moves.front().stagingPath + "/nota.txt"), "mine");
  // The record outlives the refusal, so the move can be put back later, once the name is free.
  EXPECT_EQ(testing::namesIn(home.moves()).size(), 1u);
  // Comparing the whole moves, not just their number, shows that the refused attempt left no trace
  // in what the list tells.
  EXPECT_EQ(home.recovery().list()->moves, listing->moves);
}

// A move paused at a step holds its record's lock: it is no interrupted move.
TEST(MoveRecovery, ARunningMoveIsNeverListedAndCannotBePutBack) {
  for (const TrashMoveStep step :
       {TrashMoveStep::stagingCreated, TrashMoveStep::staged, TrashMoveStep::trashInfoWritten}) {
    SCOPED_TRACE(std::string(toString(step)));
    Home home;
    home.home.file("Documents/nota.txt", "mine");
    const TrashReviewPlan plan = home.review({}, {"nota.txt"});
    // Two pipes keep the processes in step: the child writes to the first on reaching the step and
    // then blocks reading the second, until the parent has made its checks and writes to it.
    int paused[2];
    int resume[2];
    ASSERT_EQ(::pipe(paused), 0);
    ASSERT_EQ(::pipe(resume), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      const TrashMoveStepHook hook = [&](TrashMoveStep reached) {
        // Other steps pass without a pause, so the parent has exactly one byte to read and one to
        // send.
        if (reached != step) return;
        char byte = 'p';
        (void)::write(paused[1], &byte, 1);
        (void)::read(resume[0], &byte, 1);
      };
      const TrashMover mover(home.trash(), hook);
      const auto outcomes = TrashDemoEngine::execute(plan, mover.itemMover(), home.moves(), hook);
      ::_exit(outcomes.size() == 1 && outcomes.front().moved ? 0 : 3);
    }
    char byte = 0;
    // Blocks until the child stands at the step. Without this wait the checks below could run
    // before the record exists or after the move has ended.
    ASSERT_EQ(::read(paused[0], &byte, 1), 1);

    const auto records = testing::namesIn(home.moves());
    ASSERT_EQ(records.size(), 1u);
    // A record's file name starts with the move's id, so its first 36 characters are what putBack
    // and removeLeftover take.
    const std::string id = records.front().substr(0, 36);
    const auto staging = testing::stagingFoldersIn(home.documents());
    // The staging folders are passed as sightings, so that the running move stays hidden even when
    // a review has come across its folder.
    const auto listing = home.recovery(staging).list();
    ASSERT_TRUE(listing);
    EXPECT_TRUE(listing->moves.empty());
    EXPECT_EQ(home.recovery(staging).putBack(id).error().reason, RecoveryRefusal::running);
    if (!staging.empty()) {
      EXPECT_EQ(home.recovery().describe(staging.front()).error().reason, RecoveryRefusal::running);
    }
    EXPECT_EQ(home.recovery(staging).removeLeftover(id).error().reason, RecoveryRefusal::running);

    ASSERT_EQ(::write(resume[1], &byte, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child gives 0 only if its one item was moved, and 3 otherwise. So 0 shows that the
    // recovery calls made during the pause did the running move no harm.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // A finished move clears its record and its staging folder; either one left behind would later
    // pass for an interrupted move.
    EXPECT_TRUE(testing::namesIn(home.moves()).empty());
    EXPECT_TRUE(testing::stagingFoldersIn(home.documents()).empty());
    for (const int descriptor : {paused[0], paused[1], resume[0], resume[1]}) ::close(descriptor);
  }
}

// A staging folder of the test's making, as a review found it.
std::string stagingFolder(const TemporaryFolder& tree, const std::string& folder,
                          const std::string& receipt) {
  // The name ends in the move's id, which is how putBack(someId) can reach a folder without a
  // journal record.
  const std::string staging = folder + "/.Quarvel-Trash-" + someId;
  // The fixture takes paths relative to its root, so the absolute path is turned back into one,
  // here and for the receipt.
  tree.folder(fs::relative(staging, tree.path()).native(), 0700);
  // An empty text means no receipt file at all, not an empty one. The tests of cut-short receipt
  // writes start from that.
  if (!receipt.empty())
    tree.file(fs::relative(staging, tree.path()).native() + "/RECUPERACION.json", receipt, 0600);
  return staging;
}

// The receipt gives the original place in two parts, parent and name. The parent is compared with
// the folder that holds the staging folder, so a test can make the two disagree.
std::string receiptFor(const std::string& parent, const std::string& name,
                       const std::string& operation = "move-to-trash") {
  return nlohmann::json{{"originalParent", parent},
                        {"originalName", name},
                        {"operation", operation},
                        {"itemType", "file"},
                        {"version", 1}}
      .dump();
}

// An info file of move `id` whose entry never reached files/.
void orphanInfo(const Home& home, const std::string& name, const std::string& original,
                const std::string& id) {
  // Built with the mover's own infoText, so the file reads like one a move wrote. The files folder
  // made next stays empty, and that makes this info file an orphan.
  home.home.file(".local/share/Trash/info/" + name + ".trashinfo",
                 TrashMover::infoText(original, "2024-05-06T07:08:09", id), 0600);
  home.home.folder(".local/share/Trash/files", 0700);
}

// Two separate checks are at work. The receipt must name the folder its staging folder lies in
// before the item goes back, and an info file goes only when it carries this move's id and the
// operation is one that moves to the Trash.
TEST(MoveRecovery, OnlyTheMovesOwnInfoFileOfAReceiptThatNamesItsFolderIsRemoved) {
  struct Case {
    const char* what;
    std::string receiptParent;  // empty: the Documents folder
    std::string operation;
    std::string infoId;  // the move's id the info file carries
    bool back;           // put back returns the item
    // Can be false while back is true: the item returns, but an info file that is not the move's
    // own stays where it is.
    bool infoRemoved;
  };
  const std::vector<Case> cases = {
      {"the move's own", "", "move-to-trash", someId, true, true},
      {"the Maven batch's", "", "verified-batch-to-trash", someId, true, true},
      {"another program's", "", "move-to-trash", "", true, false},
      {"another move's", "", "move-to-trash", "00000000-0000-4000-8000-000000000000", true, false},
      {"a deletion after a backup", "", "delete-with-backup", someId, true, false},
      {"a receipt naming /etc", "/etc", "move-to-trash", someId, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Home home;
    const std::string parent = c.receiptParent.empty() ? home.documents() : c.receiptParent;
    // For the last case this is /etc/passwd while the staging folder lies in Documents. Put back
    // refuses with receiptElsewhere, no passwd appears in Documents, and the info file stays even
    // though it carries the move's id.
    const std::string original = parent + "/passwd";
    const std::string staging =
        stagingFolder(home.home, home.documents(), receiptFor(parent, "passwd", c.operation));
    home.home.file("Documents/.Quarvel-Trash-" + std::string(someId) + "/passwd", "mine");
    orphanInfo(home, "passwd", original, c.infoId);
    const auto recovery = home.recovery({staging});

    const auto listing = recovery.list();
    ASSERT_TRUE(listing);
    ASSERT_EQ(listing->moves.size(), 1u);
    // No journal record was written, so the move is known from its receipt and the sighting alone.
    EXPECT_FALSE(listing->moves.front().recorded);
    const auto back = recovery.putBack(someId);
    EXPECT_EQ(back.has_value(), c.back);
    if (!c.back) {
      EXPECT_EQ(back.error().reason, RecoveryRefusal::receiptElsewhere);
    }
    EXPECT_EQ(testing::exists(home.entry("passwd")), c.back);
    EXPECT_EQ(testing::exists(home.trash() + "/info/passwd.trashinfo"), !c.infoRemoved);
  }
}

// Remove leftover deletes a folder only if it is empty or holds nothing but small files named like
// receipt writes. Anything else counts as holding an item, so that a user's file is never deleted
// as debris.
TEST(MoveRecovery, AFolderOfCutShortReceiptWritesIsALeftoverThatRemoveLeftoverClears) {
  struct Case {
    const char* what;
    // The cases lie on both sides of the rule: writes of 10 and 0 bytes are leftovers, also under
    // another move's id, while one of 70,000 bytes is too large to be a receipt.
    std::vector<std::pair<std::string, std::size_t>> files;  // name, size
    bool leftover;
  };
  const std::vector<Case> cases = {
      {"a cut-short write", {{".Quarvel-Writing-" + std::string(someId), 10}}, true},
      {"an older write", {{".Quarvel-Writing-11111111-2222-4333-8444-555555555555", 0}}, true},
      {"nothing", {}, true},
      {"a write too large", {{".Quarvel-Writing-" + std::string(someId), 70'000}}, false},
      {"another file", {{".Quarvel-Writing-x", 1}, {"x", 1}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Home home;
    const std::string staging = stagingFolder(home.home, home.documents(), "");
    for (const auto& [name, size] : c.files) {
      home.home.file("Documents/.Quarvel-Trash-" + std::string(someId) + "/" + name,
                     std::string(size, 'r'), 0600);
    }
    const auto recovery = home.recovery({staging});
    const auto listing = recovery.list();
    ASSERT_TRUE(listing);
    ASSERT_EQ(listing->moves.size(), 1u);
    EXPECT_EQ(listing->moves.front().kind,
              c.leftover ? InterruptedMove::Kind::leftover : InterruptedMove::Kind::holdsItem);
    const auto removed = recovery.removeLeftover(someId);
    EXPECT_EQ(removed.has_value(), c.leftover);
    // A refusal must leave the folder in place, so the folder's presence is checked as well as the
    // answer.
    EXPECT_EQ(testing::exists(staging), !c.leftover);
  }
}

// Another user who may write to a shared folder swaps the staging folder for
// one of their own between its classification and its reopening.
TEST(MoveRecovery, AStagingFolderExchangedByAnotherUserIsSkippedAndReported) {
  TemporaryFolder shared(TemporaryFolder::Access::everyone);
  // Mode 0777 without the sticky bit lets any user rename entries they do not own, which the
  // exchange depends on.
  shared.folder("drop", 0777);
  const std::string folder = shared.path().native() + "/drop";
  const std::string staging = folder + "/.Quarvel-Trash-" + someId;
  ::mkdir(staging.c_str(), 0700);
  shared.file("drop/.Quarvel-Trash-" + std::string(someId) + "/RECUPERACION.json",
              receiptFor(folder, "nota.txt"), 0600);
  shared.file("drop/.Quarvel-Trash-" + std::string(someId) + "/nota.txt", "mine", 0600);
  const std::string theirs = folder + "/theirs";
  // Created by the other user, so that after the exchange the staging path leads to a folder with
  // a different owner and inode.
  ASSERT_EQ(testing::runAsOtherUser([&] { return ::mkdir(theirs.c_str(), 0700) == 0 ? 0 : 1; }), 0);

  // RENAME_EXCHANGE swaps both names in one step, so the staging path exists at every moment. A
  // second call undoes the first, and the end of each round relies on that.
  const auto exchangeOnce = [&](const std::string&) {
    static_cast<void>(testing::runAsOtherUser([&] {
      return ::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, theirs.c_str(), RENAME_EXCHANGE) == 0
                 ? 0
                 : 1;
    }));
  };
  for (const bool putBack : {false, true}) {
    SCOPED_TRACE(putBack ? "put back" : "list");
    // This test never creates the moves folder, so the sighting is the recovery's only way to the
    // staging folder.
    MoveRecovery recovery(shared.path().native() + "/moves", shared.path().native() + "/Trash",
                          {staging});
    bool exchanged = false;
    // The hook runs after the folder was classified and before it is opened again, the one moment
    // at which a check by path alone would be fooled.
    recovery.setReopenHook([&](const std::string& path) {
      exchangeOnce(path);
      exchanged = true;
    });
    if (putBack) {
      const auto refused = recovery.putBack(someId);
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error().reason, RecoveryRefusal::changed);
    } else {
      const auto listing = recovery.list();
      ASSERT_TRUE(listing);
      EXPECT_TRUE(listing->moves.empty());
      // The list does not fail as a whole: it leaves the exchanged folder out of its moves and
      // names it as changed.
      EXPECT_EQ(listing->changed, std::vector<std::string>{staging});
    }
    EXPECT_TRUE(exchanged);
    EXPECT_FALSE(testing::exists(folder + "/nota.txt"));
    // Exchange back, for the next round.
    exchangeOnce(staging);
  }
  // Each round exchanged twice, so the path leads to the first folder again, and its item went
  // through both rounds untouched.
  EXPECT_EQ(testing::readWhole(staging + "/nota.txt"), "mine");
}

// A thread swaps two names in the folder while the mover runs: whatever
// the Trash ends up with, the mover reports moved only for the reviewed
// object.
TEST(MoveRecovery, TheMoverNeverReportsMovedForAnotherObject) {
  TemporaryFolder tree;
  // The Trash folder itself is not made here; the mover has to create it.
  tree.folder("home/.local/share", 0700);
  tree.folder("work", 0700);
  const std::string trash = tree / "home/.local/share/Trash";
  const std::string a = tree / "work/a";
  const std::string b = tree / "work/b";
  const TrashMover mover(trash);
  int moved = 0;
  int refused = 0;
  int leftInTrash = 0;
  // The outcome depends on where the swap falls during the move, so many attempts are needed to
  // meet the different orders. The counts vary from run to run and are therefore recorded, not
  // asserted.
  for (int attempt = 0; attempt < 2000; ++attempt) {
    tree.file("work/a", "reviewed");
    tree.file("work/b", "other");
    // Stamped before the swapping starts, so it surely belongs to the file that says "reviewed",
    // whatever name that file has later.
    const TrashTreeStamp reviewed = testing::stampOf(a);
    std::atomic<bool> stop = false;
    std::thread swapper([&] {
      while (!stop) ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
    });
    const auto trashed = mover.move(a, a, reviewed);
    stop = true;
    // Joined before the results are read, so that no late swap disturbs the checks or the removal
    // of the files.
    swapper.join();
    if (trashed) {
      ++moved;
      const auto there = testing::stampOf(trashed->path());
      // Identity and content are both checked, as the name in the Trash says nothing about which
      // of the two files arrived there.
      ASSERT_TRUE(there.sameEntry(reviewed)) << attempt;
      ASSERT_EQ(testing::readWhole(trashed->path()), "reviewed") << attempt;
      fs::remove(trashed->path());
      fs::remove(trashed->trashFolder + "/info/" + trashed->name + ".trashinfo");
    } else {
      ++refused;
      // An exchange never leaves a name empty, so the only failure expected is that the name leads
      // to another object than the reviewed one.
      ASSERT_EQ(trashed.error().error, ESTALE) << attempt;
      // Set when the wrong object had already reached the Trash and stayed there; the refusal must
      // then say where it is.
      if (trashed.error().inTrash) {
        ++leftInTrash;
        // Kept restorable: its info file stays beside it.
        ASSERT_TRUE(testing::exists(trashed.error().inTrash->trashFolder + "/info/" +
                                    trashed.error().inTrash->name + ".trashinfo"));
        fs::remove(trashed.error().inTrash->path());
        fs::remove(trashed.error().inTrash->trashFolder + "/info/" + trashed.error().inTrash->name +
                   ".trashinfo");
      }
    }
    // One of the two may have gone to the Trash. fs::remove just returns false for a missing file,
    // so both names can be cleared without asking.
    fs::remove(a);
    fs::remove(b);
    // Everything reported was removed above, so anything still here is an object or info file the
    // mover left without saying so.
    ASSERT_TRUE(testing::namesIn(trash + "/files").empty()) << attempt;
    ASSERT_TRUE(testing::namesIn(trash + "/info").empty()) << attempt;
  }
  RecordProperty("moved", moved);
  RecordProperty("refused", refused);
  RecordProperty("leftInTrash", leftInTrash);
  std::printf(
      "exchange table: %d attempts, %d moved (all the reviewed object), %d refused "
      "(ESTALE), %d of them left in the Trash with their info file\n",
      moved + refused, moved, refused, leftInTrash);
}

// A kill inside the info file's write leaves only the hidden file, which no
// Trash reader parses, and which the move's recovery removes.
TEST(MoveRecovery, AnInfoFileCutShortIsNeverSeenByTrashReaders) {
  Home home;
  home.home.file("Documents/nota.txt", "mine");
  // This kill comes before any info file is written, so the half-written one is added by hand
  // below, under the move's id.
  moveKilledAt(home, home.review({}, {"nota.txt"}), TrashMoveStep::staged);
  const auto listing = home.recovery().list();
  ASSERT_TRUE(listing);
  ASSERT_EQ(listing->moves.size(), 1u);
  const std::string id = listing->moves.front().id;
  // What a kill between creating the info file and renaming it leaves.
  home.home.file(".local/share/Trash/info/.Quarvel-Writing-" + id, "[Trash Info]\nPa", 0600);
  home.home.folder(".local/share/Trash/files", 0700);
  const auto [listed, status] = testing::trashList(home.home.path());
  EXPECT_EQ(status, 0) << listed;
  // trash-list complains with this word about an info file it cannot parse. The text breaks off at
  // "Pa", before any Path line, so reading it would bring the complaint.
  EXPECT_EQ(listed.find("Unable"), std::string::npos) << listed;

  ASSERT_TRUE(home.recovery().putBack(id));
  // The item never reached the Trash, yet put back also clears the hidden file there, which it can
  // tell by the id in the name.
  EXPECT_TRUE(testing::namesIn(home.trash() + "/info").empty());
  EXPECT_EQ(testing::readWhole(home.entry("nota.txt")), "mine");
}

// A shim that holds trash-put between its info file and its rename: it
// marks the moment, then waits for a go file.
constexpr const char* holdShim = R"(#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
static void hold(void) {
  const char* mark = getenv("HOLD_MARK");
  const char* go = getenv("HOLD_GO");
  if (!mark || !go) return;
  int fd = open(mark, O_CREAT | O_WRONLY, 0600);
  if (fd >= 0) close(fd);
  while (access(go, F_OK) != 0) usleep(10000);
}
int rename(const char* a, const char* b) {
  hold();
  int (*real)(const char*, const char*) = dlsym(RTLD_NEXT, "rename");
  return real(a, b);
}
int renameat(int fa, const char* a, int fb, const char* b) {
  hold();
  int (*real)(int, const char*, int, const char*) = dlsym(RTLD_NEXT, "renameat");
  return real(fa, a, fb, b);
}
)";

// Trash tools write the info file first and rename the item second. In between, the info file
// looks just like an orphan of a broken move, and here it even names the same path as our own
// interrupted move.
TEST(MoveRecovery, AnotherToolsInfoFileWrittenBeforeItsRenameIsKept) {
  Home home;
  const std::string tools = home.home.path().native() + "/tools";
  home.home.file("tools/hold.c", holdShim);
  // Compiled during the test and loaded through LD_PRELOAD, where its rename and renameat take the
  // place of the C library's.
  testing::run("cc -shared -fPIC -o '" + tools + "/hold.so' '" + tools + "/hold.c' -ldl");
  home.home.file("Documents/nota.txt", "theirs");
  // A move of ours, interrupted, of an item of the same name.
  const std::string staging =
      stagingFolder(home.home, home.documents(), receiptFor(home.documents(), "nota.txt"));
  home.home.file("Documents/.Quarvel-Trash-" + std::string(someId) + "/nota.txt", "ours");

  const std::string mark = tools + "/held";
  const std::string go = tools + "/go";
  const pid_t child = ::fork();
  if (child == 0) {
    // Named strings, because execve takes pointers to characters that must stay alive until the
    // call.
    std::string homeVariable = "HOME=" + home.home.path().native();
    std::string data = "XDG_DATA_HOME=" + home.home.path().native() + "/.local/share";
    std::string preload = "LD_PRELOAD=" + tools + "/hold.so";
    std::string markVariable = "HOLD_MARK=" + mark;
    std::string goVariable = "HOLD_GO=" + go;
    std::string path = "PATH=/usr/bin:/bin";
    // This replaces the whole environment: HOME and XDG_DATA_HOME lead trash-put to the test's own
    // Trash, and nothing set for the test run reaches it.
    char* const environment[] = {
        homeVariable.data(), data.data(), preload.data(), markVariable.data(),
        goVariable.data(),   path.data(), nullptr};
    const std::string target = home.entry("nota.txt");
    char* const arguments[] = {const_cast<char*>("trash-put"), const_cast<char*>(target.c_str()),
                               nullptr};
    ::execve("/usr/bin/trash-put", arguments, environment);
    ::_exit(127);
  }
  // With a limit, a trash-put that never starts or never renames fails the assertion below instead
  // of blocking the test forever.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!testing::exists(mark) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(testing::exists(mark));
  // Confirms the moment wanted: the info file is there while the item still waits for its rename.
  ASSERT_EQ(testing::namesIn(home.trash() + "/info"),
            std::vector<std::string>{"nota.txt.trashinfo"});

  // Every review and every recovery step of our own move, while it waits.
  const auto found = StrandedMoves::find(home.documents());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->recoveryFolders, std::vector<std::string>{staging});
  const auto recovery = home.recovery({staging});
  ASSERT_TRUE(recovery.list());
  // trash-put has not taken its file away yet, so the name in Documents is still in use.
  EXPECT_EQ(recovery.putBack(someId).error().reason, RecoveryRefusal::nameTaken);
  EXPECT_EQ(recovery.removeLeftover(someId).error().reason, RecoveryRefusal::notLeftover);
  // Checked after the search, the list and both refused actions, so none of them may have taken
  // the other tool's info file for debris.
  EXPECT_EQ(testing::namesIn(home.trash() + "/info"),
            std::vector<std::string>{"nota.txt.trashinfo"});

  testing::run("touch '" + go + "'");
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(home.listed().find(home.entry("nota.txt")), std::string::npos) << home.listed();

  // Our own item goes back now that its name is free; theirs stays listed.
  ASSERT_TRUE(recovery.putBack(someId));
  EXPECT_EQ(testing::readWhole(home.entry("nota.txt")), "ours");
  // Both items came from the same path and neither replaced the other: ours is back in Documents
  // and theirs is in the Trash.
  EXPECT_EQ(testing::readWhole(home.trash() + "/files/nota.txt"), "theirs");
  EXPECT_NE(home.listed().find(home.entry("nota.txt")), std::string::npos) << home.listed();
}

// The Trash took another object than the staged entry and cannot give it
// back: the entry goes home, and the outcome says where the other lies.
TEST(MoveRecovery, AnObjectTheMoverCouldNotGiveBackIsNamedInTheOutcome) {
  Home home;
  home.home.file("Documents/nota.txt", "mine");
  home.home.file("other.txt", "someone else's");
  const TrashReviewPlan plan = home.review({}, {"nota.txt"});
  // Nothing is killed here. The hook rearranges the files within the running move and returns, so
  // the mover goes on and meets the wrong object.
  const TrashMoveStepHook hook = [&](TrashMoveStep step) {
    if (step != TrashMoveStep::trashRenamed) return;
    // The entry returns to its staging name, and another object takes its
    // place in the Trash.
    const std::string staging = testing::stagingFoldersIn(home.documents()).front();
    // The order matters: the entry must leave the Trash before the other file takes its name, or
    // the second rename would overwrite it.
    fs::rename(home.trash() + "/files/nota.txt", staging + "/nota.txt");
    fs::rename(home.home / "other.txt", home.trash() + "/files/nota.txt");
  };
  const TrashMover mover(home.trash(), hook);
  const auto outcomes = TrashDemoEngine::execute(plan, mover.itemMover(), home.moves(), hook);
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_FALSE(outcomes.front().moved);
  // Points at the foreign object, the one thing the user still has to deal with; the reviewed item
  // is already home.
  EXPECT_EQ(outcomes.front().recoveryURL, home.trash() + "/files/nota.txt");
  EXPECT_EQ(testing::readWhole(home.entry("nota.txt")), "mine");
  EXPECT_EQ(testing::readWhole(home.trash() + "/files/nota.txt"), "someone else's");
  // The info file stays with the object, so Trash tools can still list and restore it.
  EXPECT_TRUE(testing::exists(home.trash() + "/info/nota.txt.trashinfo"));
  // With the entry home again, nothing is left for a later recovery to list.
  EXPECT_TRUE(testing::stagingFoldersIn(home.documents()).empty());
  EXPECT_TRUE(testing::namesIn(home.moves()).empty());
}

// The line that names the move is one other readers pass over: trash-list
// lists the entry and trash-restore puts it back.
TEST(MoveRecovery, TrashToolsReadAndRestoreAnEntryThatNamesItsMove) {
  Home home;
  home.home.file("Documents/nota.txt", "mine");
  const TrashMover mover(home.trash());
  const auto outcomes =
      TrashDemoEngine::execute(home.review({}, {"nota.txt"}), mover.itemMover(), home.moves());
  ASSERT_EQ(outcomes.size(), 1u);
  ASSERT_TRUE(outcomes.front().moved);
  EXPECT_NE(testing::readWhole(home.trash() + "/info/nota.txt.trashinfo").find("X-Quarvel-Move="),
            std::string::npos);
  const auto [listed, status] = testing::trashList(home.home.path());
  EXPECT_EQ(status, 0);
  // The space before and the line break after pin the whole path, so a longer path that merely
  // contains it would not pass.
  EXPECT_NE(listed.find(" " + home.entry("nota.txt") + "\n"), std::string::npos) << listed;
  // trash-restore offers the entries that came from the current folder and reads a number, hence
  // the cd. The answer 0 picks the first, here the only one.
  testing::run("cd '" + home.documents() + "' && echo 0 | HOME='" + home.home.path().native() +
               "' XDG_DATA_HOME='" + home.home.path().native() +
               "/.local/share' trash-restore > /dev/null");
  EXPECT_EQ(testing::readWhole(home.entry("nota.txt")), "mine");
  EXPECT_TRUE(testing::namesIn(home.trash() + "/info").empty());
}

}  // namespace
}  // namespace quarvel
