/*
 * Checks the journal that records a move on disk while it runs. A record is written and locked by
 * begin(), completed by stagingMade() and removed by finish(); one whose lease merely ends stays
 * behind for claim(). Other tests hand the journal folders that are shared, linked, read-only,
 * full or owned by someone else, and expect refusal(), read() and begin() to agree on the reason.
 * Mount faults and changes of user are made in child processes, which report back by text or exit
 * status. Several tests give files to another user, which needs root.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "QuarvelTrash/MoveJournal.h"
#include "QuarvelTrash/TrashDemoEngine.h"
#include "QuarvelTrash/TrashMover.h"
#include "Support/FaultMounts.h"
#include "Support/HangDeadline.h"
#include "Support/TemporaryFolder.h"
#include "Support/MountedTree.h"
#include "TrashMoveFixtures.h"

namespace quarvel {
namespace {

using testing::TemporaryFolder;

// The first id names the record the tests write; the second stands for something else, such as a
// backup's name or another user's file.
constexpr const char* id = "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9";
constexpr const char* otherId = "11111111-2222-4333-8444-555555555555";

// A valid record to start from and to compare with. The staging path must end in the record's own
// id, or it would not be read back. The first number of originalParent is the largest 64-bit
// value, so a round trip through JSON that passed it through a double would change it.
MoveRecord record(std::string moveId = id) {
  return {.id = moveId,
          .area = MoveArea::trashReview,
          .originalPath = "/home/ana/Documentos/Fotos",
          .originalParent = {18446744073709551615u, 42},
          .stagingPath = "/home/ana/Documentos/.Quarvel-Trash-" + moveId,
          .staging = std::nullopt,
          .item = std::nullopt,
          .backupPath = {},
          .isDirectory = true,
          .startedAt = 1'700'000'000};
}

// The read of a journal folder, which must answer before a hang would.
MoveJournal::Contents readInTime(const std::string& folder) {
  // The folder is captured by copy, so the thread does not depend on the caller's string. A future
  // from std::async waits for its thread when destroyed, which is why a hang has to end the whole
  // process: returning or throwing would hang here as well.
  auto reading = std::async(std::launch::async, [folder] { return MoveJournal::read(folder); });
  if (reading.wait_for(testing::hangDeadline) != std::future_status::ready) {
    ADD_FAILURE() << "reading the journal hung";
    std::_Exit(1);  // the hung thread cannot be joined
  }
  return reading.get();
}

TEST(MoveJournal, ARecordIsWrittenWholeLockedAndRemovedWithItsMove) {
  TemporaryFolder tree;
  const std::string folder = tree / "data/Quarvel/Moves";
  // The journal's area differs from the one in record() on purpose: begin() writes the journal's
  // own area, as the expected record below shows.
  const MoveJournal journal(folder, MoveArea::codex);
  auto lease = journal.begin(record());
  ASSERT_TRUE(lease);
  const MovedEntry item{{9, 10}, S_IFDIR};
  // The record is first written without staging and item, because neither identity is known until
  // the staging folder exists; this call adds both to the same record.
  ASSERT_TRUE(lease->stagingMade({7, 8}, item));
  struct stat status {};
  ASSERT_EQ(::stat(folder.c_str(), &status), 0);
  // The mask takes in the set-id and sticky bits too, so the folder must have exactly 0700 and
  // nothing more.
  EXPECT_EQ(status.st_mode & 07777, 0700u) << "made private";

  const auto contents = MoveJournal::read(folder);
  EXPECT_FALSE(contents.refusal);
  ASSERT_EQ(contents.entries.size(), 1u);
  // A record counts as running while its lease holds the lock, and the lock works against a second
  // claim from the same process as well.
  EXPECT_TRUE(contents.entries.front().running);
  MoveRecord expected = record();
  expected.area = MoveArea::codex;
  expected.staging = FileIdentity{7, 8};
  expected.item = item;
  EXPECT_EQ(contents.entries.front().record, expected);
  EXPECT_EQ(MoveJournal::claim(folder, id).error(), EWOULDBLOCK);
  // The exact list also proves that writing the record twice left no temporary file beside it.
  EXPECT_EQ(testing::namesIn(folder), std::vector<std::string>{std::string(id) + ".json"});

  // Finishing removes the file, so a later claim finds nothing (ENOENT), which differs from
  // finding a record in use (EWOULDBLOCK).
  lease->finish();
  EXPECT_TRUE(testing::namesIn(folder).empty());
  EXPECT_EQ(MoveJournal::claim(folder, id).error(), ENOENT);
}

TEST(MoveJournal, ARecordLeftByAnEndedMoveCanBeClaimedOnce) {
  TemporaryFolder tree;
  const std::string folder = tree / "Moves";
  {
    // The lease goes out of scope without finish(), as when a move ends early: the lock is freed
    // but the record stays.
    auto lease = MoveJournal(folder, MoveArea::maven).begin(record());
    ASSERT_TRUE(lease);
  }
  auto claim = MoveJournal::claim(folder, id);
  ASSERT_TRUE(claim);
  EXPECT_EQ(claim->record().area, MoveArea::maven);
  // The first claim is still alive and holds the lock, so two recoveries cannot work on the same
  // record at once.
  EXPECT_EQ(MoveJournal::claim(folder, id).error(), EWOULDBLOCK);
  claim->remove();
  EXPECT_TRUE(testing::namesIn(folder).empty());
}

TEST(MoveJournal, OnlyWellFormedRecordsAreRead) {
  // Fills all the optional fields, so that the round trip covers them; the plain record further
  // down covers the same fields left empty.
  MoveRecord full = record();
  full.staging = FileIdentity{7, 8};
  full.item = MovedEntry{{7, 99}, S_IFLNK};
  full.backupPath = "/media/drive/Quarvel-Backup-" + std::string(otherId);
  EXPECT_EQ(MoveRecord::fromJson(*full.json()), full);
  const std::string good = *record().json();
  EXPECT_EQ(MoveRecord::fromJson(good), record());
  // Each row changes one piece of a good record, so that the refusal comes from that change and
  // not from text that was broken anyway.
  const struct {
    const char* what;
    std::string from;
    std::string to;
  } cases[] = {
      {"a staging path of another move", std::string(".Quarvel-Trash-") + id, ".Quarvel-Trash-X"},
      {"a relative original path", "\"/home/ana/Documentos/Fotos\"", "\"Fotos\""},
      {"an unknown area", "trash-review", "elsewhere"},
      {"a lower-case id", "0F1E2D3C-4B5A", "0f1e2d3c-4b5a"},
      {"another version", "\"version\":1", "\"version\":2"},
  };
  for (const auto& c : cases) {
    std::string text = good;
    const auto at = text.find(c.from);
    // Without this check a change in how records are written could leave the text unaltered, and
    // the failure would then seem to be in the parser.
    ASSERT_NE(at, std::string::npos) << c.what;
    text.replace(at, c.from.size(), c.to);
    EXPECT_FALSE(MoveRecord::fromJson(text)) << c.what;
  }
}

// A folder that is not the user's own, private and real takes no record:
// nothing is written into it and the refusal says why.
TEST(MoveJournal, AFolderThatCannotBeTrustedTakesNoRecord) {
  // make builds the folder inside a fresh tree for each case and returns the path the journal is
  // given.
  struct Case {
    const char* what;
    std::function<std::string(const TemporaryFolder&)> make;  // gives the journal folder
    MoveJournalProblem problem;
  };
  const std::vector<Case> cases = {
      {"no folder", [](const TemporaryFolder&) { return std::string(); },
       MoveJournalProblem::missing},
      {"a folder others may write",
       [](const TemporaryFolder& tree) { return tree.folder("Moves", 0777).native(); },
       MoveJournalProblem::shared},
      {"a folder its group may write",
       [](const TemporaryFolder& tree) { return tree.folder("Moves", 0770).native(); },
       MoveJournalProblem::shared},
      {"another user's folder",
       [](const TemporaryFolder& tree) {
         // The mode is already right, so the owner is the only thing left to refuse.
         const std::string folder = tree.folder("Moves", 0700);
         EXPECT_EQ(::chown(folder.c_str(), testing::otherUser, testing::otherUser), 0);
         return folder;
       },
       MoveJournalProblem::notOwned},
      {"a link to a folder",
       [](const TemporaryFolder& tree) {
         // The folder behind the link is private and the user's own, so it would be accepted under
         // its real path; only the link is refused.
         return tree.link(tree.folder("real", 0700).native(), "Moves").native();
       },
       MoveJournalProblem::link},
      {"a link above it",
       [](const TemporaryFolder& tree) {
         // Here the last part of the path is a real folder and the link lies higher up, so looking
         // at the last part alone would miss it.
         tree.folder("real/Moves", 0700);
         return (tree.link((tree / "real").native(), "data") / "Moves").native();
       },
       MoveJournalProblem::link},
      {"a file under its name",
       [](const TemporaryFolder& tree) { return tree.file("Moves", "", 0600).native(); },
       MoveJournalProblem::notFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryFolder tree;
    const std::string folder = c.make(tree);
    const auto refused = MoveJournal(folder, MoveArea::trashReview).begin(record());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().problem, c.problem);
    EXPECT_EQ(refused.error().folder, folder);
    // The check, the read and begin() must give the same refusal, since a caller may learn of it
    // from any of the three.
    EXPECT_EQ(MoveJournal::refusal(folder), refused.error());
    EXPECT_EQ(MoveJournal::read(folder).refusal, refused.error());
    // is_directory follows links, so in the link cases this looks into the target and shows that
    // nothing was written through the link either.
    if (!folder.empty() && std::filesystem::is_directory(folder)) {
      EXPECT_TRUE(testing::namesIn(folder).empty());
    }
  }

  // The user's own folder that others may only read is made private, not refused.
  TemporaryFolder tree;
  // Mode 0755 lets others read but not write, so nobody else can have put anything in; begin()
  // tightens it to 0700 and goes on.
  const std::string readable = tree.folder("Moves", 0755);
  EXPECT_TRUE(MoveJournal(readable, MoveArea::trashReview).begin(record()));
  struct stat status {};
  ASSERT_EQ(::stat(readable.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0700u);
}

// A journal folder that cannot be made or written refuses at the check that
// comes before anything of a move is created, with the file system's own
// reason: read-only, full, or no permission (a trial write, so it holds for
// root too). The check leaves nothing behind in a folder that takes records.
TEST(MoveJournal, AFolderThatCannotBeWrittenIsRefusedByTheCheckBeforeAnyMove) {
  // asOtherUser is set where permission bits make the fault, because root is not bound by them; a
  // read-only or full drive stops root as well.
  struct Case {
    const char* what;
    // In a child with its own mounts: makes the fault, gives the journal folder.
    std::function<std::string(const TemporaryFolder&)> make;
    bool asOtherUser;
    MoveJournalProblem problem;
  };
  const std::vector<Case> cases = {
      {"a read-only drive where the folder is still to be made",
       [](const TemporaryFolder& tree) {
         const std::string data = tree.folder("data");
         return testing::mountReadOnlyForTest(data) ? data + "/Quarvel/Moves"
                                                    : std::string("mount failed");
       },
       false, MoveJournalProblem::readOnly},
      {"a read-only drive that holds the folder",
       [](const TemporaryFolder& tree) {
         // The folder has to be made before the mount turns read-only; afterwards nothing could be
         // added, and this would become the case above.
         tree.folder("data/Quarvel/Moves", 0700);
         const std::string data = tree / "data";
         return testing::mountReadOnlyForTest(data) ? data + "/Quarvel/Moves"
                                                    : std::string("mount failed");
       },
       false, MoveJournalProblem::readOnly},
      {"a full drive",
       [](const TemporaryFolder& tree) {
         const std::string data = tree.folder("data");
         if (!testing::mountFullForTest(data)) return std::string("mount failed");
         // A folder takes no room of a tmpfs: it can still be made.
         return tree.folder("data/Quarvel/Moves", 0700).native();
       },
       false, MoveJournalProblem::full},
      {"a folder of the user's that only lets them read",
       [](const TemporaryFolder& tree) {
         // The folder passes as private and, for the other user, as their own, so only the trial
         // write can find the fault. The check must therefore run as that user.
         const std::string folder = tree.folder("Quarvel/Moves", 0500);
         EXPECT_EQ(::chown(folder.c_str(), testing::otherUser, testing::otherUser), 0);
         return folder;
       },
       true, MoveJournalProblem::unwritable},
      {"a data folder where the user may not make Quarvel",
       [](const TemporaryFolder& tree) {
         // The fault lies one level higher: the data folder cannot take a new Quarvel folder, so
         // the journal folder never comes to exist.
         const std::string data = tree.folder("data", 0500);
         EXPECT_EQ(::chown(data.c_str(), testing::otherUser, testing::otherUser), 0);
         return data + "/Quarvel/Moves";
       },
       true, MoveJournalProblem::unwritable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The other user must be able to pass through the tree, or the refusal could come from the
    // path above the folder under test.
    TemporaryFolder tree(TemporaryFolder::Access::everyone);
    const std::string failures = testing::failuresInPrivateMounts([&]() -> std::string {
      const std::string folder = c.make(tree);
      const auto check = [&]() -> std::string {
        std::string found;
        const auto refused = MoveJournal::refusal(folder);
        if (!refused) return "the check let a record in\n";
        if (refused->problem != c.problem) {
          found += "refused as " + std::string(toString(refused->problem)) + "\n";
        }
        if (MoveJournal::read(folder).refusal != refused) found += "the read says otherwise\n";
        // begin() is tried even though the check has refused, to show that a caller who skips the
        // check still cannot leave a record.
        const auto begun = MoveJournal(folder, MoveArea::trashReview).begin(record());
        if (begun) found += "a record was written\n";
        if (std::filesystem::is_directory(folder) && !testing::namesIn(folder).empty()) {
          found += "something was left in the folder\n";
        }
        return found;
      };
      if (!c.asOtherUser) return check();
      // The child works on its own copy of this string, so its text is lost to the parent. Status
      // 1 means that the check found something, 250 that the change of user failed.
      std::string found;
      const int status = testing::runAsOtherUser([&] {
        found = check();  // only the child sees it: its exit status says
        return found.empty() ? 0 : 1;
      });
      return status == 0 ? std::string() : "as the other user: status " + std::to_string(status);
    });
    EXPECT_EQ(failures, "");
  }

  // The user's own writable folder passes, is made when missing, and keeps
  // nothing of the check.
  TemporaryFolder tree;
  const std::string missing = tree / "data/Quarvel/Moves";
  // The check has a side effect: it makes the missing folder and its parents, with mode 0700, and
  // tries a write there. Having no refusal therefore means that a record could be written just
  // now.
  EXPECT_FALSE(MoveJournal::refusal(missing));
  struct stat status {};
  ASSERT_EQ(::stat(missing.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0700u);
  EXPECT_TRUE(testing::namesIn(missing).empty());
}

// A journal folder the user owns but nothing can be written in (a read-only
// mount, a full drive): no record, and a move stops before it creates
// anything, with the journal as its reason, never "changed".
TEST(MoveJournal, AJournalThatCannotBeWrittenStopsTheMoveWithItsOwnReason) {
  // error is the errno expected in the refusal, so that the system's own reason is kept beside the
  // journal's problem.
  struct Case {
    const char* what;
    int error;
    MoveJournalProblem problem;
  };
  for (const Case& c : {Case{"a read-only mount", EROFS, MoveJournalProblem::readOnly},
                        Case{"a full drive", ENOSPC, MoveJournalProblem::full}}) {
    SCOPED_TRACE(c.what);
    testing::PersonalFolder home;
    home.home.file("Documents/nota.txt", "mine");
    // The plan is made before the fault and from a file that does not change, so the journal is
    // the only thing that can stop the move.
    const TrashReviewPlan plan = home.review({}, {"nota.txt"});
    const std::string folder = home.home.folder(".local/share/Quarvel/Moves", 0700).native();
    // The child's status tells which step failed: 248 the fault could not be set up, 1 the refusal
    // was wrong, 2 the move gave another outcome, 3 something in Documents was touched.
    const int status = testing::runInPrivateMounts([&] {
      if (c.error == EROFS) {
        // The folder is mounted on itself first, so that the remount can make this one mount
        // read-only and leave the rest of the drive writable.
        if (!testing::mountForTest(folder, folder) ||
            ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                    nullptr) != 0) {
          return 248;
        }
      } else {
        // The new mount covers the folder with a root that has its own mode; without the chmod the
        // journal might refuse it as shared instead of full.
        if (!testing::mountForTest("", folder) || ::chmod(folder.c_str(), 0700) != 0) return 248;
        const int fill = ::open((folder + "/fill").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const std::string block(4096, 'x');
        // Writes whole blocks until one fails, which leaves no room for the journal's record.
        while (::write(fill, block.data(), block.size()) > 0) {
        }
        ::close(fill);
      }
      const auto refused = MoveJournal(folder, MoveArea::trashReview).begin(record());
      if (refused || refused.error().problem != c.problem ||
          refused.error().error != c.error) {
        return 1;
      }
      const TrashMover mover(home.trash());
      // The mover itself works on a healthy drive; only the journal folder passed as the last
      // argument is at fault, so the one outcome must name the journal.
      const auto outcomes = TrashDemoEngine::execute(plan, mover.itemMover(), folder);
      if (outcomes.size() != 1 || outcomes[0].moved ||
          outcomes[0].cacheFailure != CacheCleanupError::journal) {
        return 2;
      }
      // The file still has its content and no staging folder was made, so the move stopped before
      // its first change rather than undoing it.
      if (testing::readWhole(home.entry("nota.txt")) != "mine" ||
          !testing::stagingFoldersIn(home.documents()).empty()) {
        return 3;
      }
      return 0;
    });
    EXPECT_EQ(status, 0);
  }
}

// In a folder others may write, things named like records are never opened
// for reading, never hang the list and never make a move look running; the
// user's own records are still read.
TEST(MoveJournal, ThingsNamedLikeRecordsAreNeitherReadNorTakenForRunningMoves) {
  TemporaryFolder tree;
  // The record has to be written while the folder is private, since begin() refuses a shared one;
  // the folder is opened to others only afterwards.
  const std::string folder = tree.folder("Moves", 0700);
  {
    auto lease = MoveJournal(folder, MoveArea::codex).begin(record());
    ASSERT_TRUE(lease);
  }
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  const std::string fifoId = "22222222-3333-4444-8555-666666666666";
  const std::string linkId = "33333333-4444-4555-8666-777777777777";
  const std::string bigId = "44444444-5555-4666-8777-888888888888";
  const std::string garbledId = "55555555-6666-4777-8888-999999999999";
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a
  // careless read would hang.
  ASSERT_EQ(::mkfifo((folder + "/" + fifoId + ".json").c_str(), 0600), 0);
  // The link leads to a good record, so its content gives no reason to reject it; being a link
  // must be enough.
  tree.link((tree / "Moves" / (std::string(id) + ".json")).native(), "Moves/" + linkId + ".json");
  // One byte over the limit, the smallest size that must be turned away.
  tree.file("Moves/" + bigId + ".json", std::string(MoveJournal::recordLimit + 1, ' '), 0600);
  tree.file("Moves/" + garbledId + ".json", "{not json", 0600);

  // Another user has a file of their own under a record's name and holds
  // its lock while the journal is read.
  const testing::LockHeldByOtherUser theirs(folder + "/" + otherId + ".json");

  const auto contents = readInTime(folder);
  // A refusal does not empty the result: the folder takes no new records, yet those already in it
  // are still listed.
  ASSERT_TRUE(contents.refusal);
  EXPECT_EQ(contents.refusal->problem, MoveJournalProblem::shared);
  std::vector<std::string> records;
  for (const auto& entry : contents.entries) {
    EXPECT_FALSE(entry.running) << entry.id;
    records.push_back(entry.id);
    // The garbled file is an ordinary file of the user's own, so it stays among the entries, but
    // without a record; only the first id has one.
    EXPECT_EQ(entry.record.has_value(), entry.id == id) << entry.id;
  }
  // A folder gives its names in no fixed order, so both lists are sorted before they are compared.
  std::ranges::sort(records);
  EXPECT_EQ(records, (std::vector<std::string>{id, garbledId}));
  auto notRecords = contents.notRecords;
  std::ranges::sort(notRecords);
  EXPECT_EQ(notRecords, (std::vector<std::string>{otherId + std::string(".json"), fifoId + ".json",
                                                  linkId + ".json", bigId + ".json"}));
  // The one held by someone else is no record of this user's: nothing to act on.
  EXPECT_EQ(MoveJournal::claim(folder, otherId).error(), ENOENT);
  EXPECT_EQ(MoveJournal::claim(folder, fifoId).error(), ENOENT);
  // The user's own record can still be claimed although the folder is shared, so a move left
  // unfinished there can be dealt with.
  EXPECT_TRUE(MoveJournal::claim(folder, id));
}

}  // namespace
}  // namespace quarvel
