/*
 * Runs real restores and steps in at named points through the callback that restore() calls with
 * each step it reaches. The callback kills the process, fills the file system or edits a restored
 * file, and the test then judges what is left on disk. Runs that must die, mount something or
 * change user happen in a child, whose exit status is the one result the parent gets from it
 * directly. The fixture's plan, backup and manifest have to belong together, so a fresh backup is
 * made before each restore that may use up the last one.
 */
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ChildStatus.h"
#include "BackupRestoreFixtures.h"

// Restore and retirement killed at each step, a target that is or becomes
// full, and a read-only folder restored in place by a user the permission
// bits bind: the target's own items are never touched, a restored item is
// whole wherever it stands, and the backup is whole or was retired only
// after the restored copy verified.

namespace quarvel {
namespace {

using testing::BackupRestoreTest;
using testing::named;
using testing::namesIn;
using testing::startingWith;


// The entries of one top-level item.
std::vector<BackupEntry> entriesOf(const BackupManifest& manifest, const std::string& top) {
  std::vector<BackupEntry> entries;
  for (const BackupEntry& entry : manifest.entries) {
    // The slash keeps a sibling such as "Proyecto2" out when the top is "Proyecto".
    if (entry.path == top || entry.path.starts_with(top + "/")) entries.push_back(entry);
  }
  return entries;
}

// Runs the check that guards retirement on the entries as they stand under a folder. Names tells
// it which top-level items now go by another name; without it each is looked up under its own. The
// cause comes back as text, so a failed comparison prints the reason rather than a bare false.
std::string verifyBelow(const std::string& folder, const std::vector<BackupEntry>& entries,
                        const BackupRetirement::Names& names = {}) {
  const int root = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return "no folder";
  const BackupCancellation cancellation;
  const auto verified = BackupRetirement::verify(entries, root, names, cancellation);
  ::close(root);
  return verified ? "passes" : named(verified.error());
}

TEST_F(BackupRestoreTest, AKilledRestoreLeavesTheTargetsItemsAloneAndEveryCopyWhole) {
  // Both originals stay, so that both restored items take recovered names.
  makeItems();
  // One review serves all rounds, because both originals stay untouched throughout.
  plan = review({"Proyecto"}, {"report.pdf"}, {.includeProjectItems = true});
  const auto originals = testing::picture(documents());

  // "@2" means the second time a step is reached; without it the first counts. The empty stop
  // matches no step and lets the restore run to its end.
  for (const std::string stop :
       {"restore-working", "restore-copied", "restore-journal", "restore-moved@1",
        "restore-moved@2", "retire-renamed", "retire-deleting@1", "retire-deleting@6", ""}) {
    // Clears the recovered copies and working folder of the round before. Left in place, they
    // would be found by the prefix searches below and taken for this round's.
    for (const auto& name : namesIn(documents())) {
      if (name != "Proyecto" && name != "report.pdf") std::filesystem::remove_all(original(name));
    }
    // The last round may have retired its backup or died while deleting it.
    backUpAgain();
    // "retire-deleting@6" splits into the step "retire-deleting" and the occurrence 6. Without an
    // "@", at is npos and substr keeps the whole text.
    const auto at = stop.find('@');
    const std::string step = stop.substr(0, at);
    const int occurrence = at == std::string::npos ? 1 : std::stoi(stop.substr(at + 1));
    // SIGKILL cannot be caught, so no destructor or cleanup runs in the child and the parent sees
    // just what had reached the file system.
    const int status = testing::runInChild([&] {
      int seen = 0;
      const auto result = BackupEngine::restore(backup, scope, cancellation, true, true, {},
                                                [&](std::string_view reached) {
                                                  // The count rises only on a matching step, since &&
                                                  // stops at the first false operand.
                                                  if (reached == step && ++seen == occurrence)
                                                    ::raise(SIGKILL);
                                                });
      return result && result->backupRetired ? 0 : 1;
    });
    // This also proves that the stop was reached: a misspelled step would let the child finish and
    // return 0 instead of being killed.
    EXPECT_EQ(status, stop.empty() ? 0 : testing::killedChild) << stop;

    std::map<std::string, std::string> left = testing::picture(documents());
    for (const auto& [path, description] : originals) {
      // A path that is gone reads as an empty string here, which no description equals, so a loss
      // shows as a mismatch. New paths are not compared, as recovered copies are expected.
      EXPECT_EQ(left[path], description) << stop << ": " << path;
    }
    const auto names = namesIn(documents());
    const std::string working = startingWith(names, ".Quarvel-Restore-incomplete-");
    const bool beforeMoves = stop == "restore-working" || stop == "restore-copied";
    // The working folder must exist from its creation through the last move, and must be gone once
    // retirement begins or the restore has finished.
    EXPECT_EQ(working.empty(),
              !beforeMoves && !stop.starts_with("restore-moved") && stop != "restore-journal")
        << stop;

    // Each item whole in place under its journal name, or in the working
    // folder beside the journal.
    BackupRetirement::Names placed;
    // Stays empty for an item that has not been moved into place yet, which the loop below uses to
    // tell the two states apart.
    placed["Proyecto"] = startingWith(names, "Proyecto (recovered-");
    placed["report.pdf"] = startingWith(names, "report (recovered-");
    // Reached for the journal stop and both move stops, when an item may be on either side of its
    // move.
    if (!working.empty() && !beforeMoves) {
      const std::string folder = original(working);
      const std::string journal = startingWith(namesIn(folder), ".Quarvel-Restore-journal-");
      ASSERT_FALSE(journal.empty()) << stop;
      // The journal maps each top-level name to the name it is to get in the target.
      const auto map = nlohmann::json::parse(testing::readWhole(folder + "/" + journal));
      for (const auto& [top, final] : map.items()) {
        // After "restore-moved@1" one item is in place and the other still waits in the working
        // folder under its own name. Either may go first, so the test looks instead of assuming an
        // order.
        const bool moved = !placed[top].empty();
        if (moved) {
          EXPECT_EQ(placed[top], final.get<std::string>()) << stop;
        }
        EXPECT_EQ(verifyBelow(moved ? documents() : folder, entriesOf(manifest, top),
                              moved ? placed : BackupRetirement::Names{}),
                  "passes")
            << stop << ": " << top;
      }
    } else if (stop == "restore-working") {
      // The folder is made before anything is copied, so a kill here leaves it empty.
      EXPECT_TRUE(namesIn(original(working)).empty()) << stop;
    } else if (stop == "restore-copied") {
      EXPECT_EQ(verifyBelow(original(working), manifest.entries), "passes") << stop;
    }

    // The backup is whole, or retired only once the copy verified.
    const auto onDrive = namesIn(drive);
    // The backup has lost its usual name, so it was set aside for deletion or is gone. The
    // restored copies must then stand whole by themselves, as nothing else is sure to hold the
    // data.
    if (startingWith(onDrive, "Quarvel-Backup-").empty()) {
      EXPECT_TRUE(stop.starts_with("retire-") || stop.empty()) << stop;
      EXPECT_EQ(verifyBelow(documents(), manifest.entries, placed), "passes") << stop;
    } else {
      EXPECT_TRUE(check()) << stop;
    }
  }
}

// Fills the file system under `folder` to its last byte.
void fill(const std::string& folder) {
  const int fd =
      ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot make the filler");
  const std::string chunk(64 * 1024, 'f');
  // A short write still counts as progress; the loop ends on the next one, which finds no room and
  // fails.
  while (::write(fd, chunk.data(), chunk.size()) > 0) {
  }
  ::close(fd);
}

TEST_F(BackupRestoreTest, AFullTargetStopsTheRestoreAndLeavesTargetAndBackupAlone) {
  backUp();
  // Taken in the parent before either child runs, and compared after both.
  const auto backupBefore = testing::picture(backup);
  // Codes of the checks in the child, which alone sees its tmpfs.
  enum { ok = 0, notMounted = 10, notRefused, written, notFailed, wrongFailure, touched };
  // The personal folder itself becomes a small file system holding one file.
  const auto onTmpfs = [&](const char* options) {
    // The mount covers the folder's own items, so the restore sees neither original. The file to
    // be kept is written afterwards, so that it lies on the small file system.
    if (::mount("tmpfs", documents().c_str(), "tmpfs", 0, options) != 0) return false;
    testing::writeFile(original("existing.txt"), "keep me");
    return true;
  };

  EXPECT_EQ(testing::runInPrivateMounts([&] {
              // The backup holds a file of 2 MiB + 3 bytes, which cannot fit in 1 MiB. The refusal
              // has to come before anything is created, so existing.txt must still be the only
              // name.
              if (!onTmpfs("size=1m,mode=0700")) return notMounted;
              const auto result = BackupEngine::restore(backup, scope, cancellation, false, true);
              if (result || result.error() != testing::bare(BackupError::space)) return notRefused;
              return namesIn(documents()) == std::vector<std::string>{"existing.txt"} ? ok
                                                                                      : written;
            }),
            ok);

  EXPECT_EQ(testing::runInPrivateMounts([&] {
              if (!onTmpfs("size=70m,mode=0700")) return notMounted;
              const auto result = BackupEngine::restore(backup, scope, cancellation, false, true,
                                                        {}, [&](std::string_view step) {
                                                          // There is room enough to get past the first space
                                                          // check; the space vanishes only once the working
                                                          // folder exists, so the copying itself fails.
                                                          if (step == "restore-working")
                                                            fill(documents());
                                                        });
              if (result) return notFailed;
              const std::string working =
                  startingWith(namesIn(documents()), ".Quarvel-Restore-incomplete-");
              // The unfinished folder stays in the target, and the error has to name it so that
              // the user can find it.
              if (working.empty() || result.error() != BackupOperationError(BackupFailure{
                                                           BackupError::io, original(working)})) {
                return wrongFailure;
              }
              return testing::readWhole(original("existing.txt")) == "keep me" ? ok : touched;
            }),
            ok);
  EXPECT_EQ(testing::picture(backup), backupBefore);
  EXPECT_TRUE(check());
}

// Changed before the backup is set aside, or after it was renamed and proven
// whole: either way the backup keeps its own name, and still verifies.
TEST_F(BackupRestoreTest, ARetirementThatFailsLeavesTheRestoreDoneAndNamesTheBackup) {
  struct Case {
    const char* name;
    std::string step;  // where a restored file is touched
  };
  const Case cases[] = {
      {"a restored file changed before retirement", "restore-moved"},
      {"a restored file changed between rename and deletion", "retire-renamed"},
  };
  for (const Case& item : cases) {
    // The round before left a restored folder with an edited file and a recovered copy may stand
    // beside it; both items are made anew and reviewed again before the next backup.
    std::filesystem::remove_all(original("Proyecto"));
    std::filesystem::remove_all(original("report.pdf"));
    makeItems();
    plan = review({"Proyecto"}, {"report.pdf"}, {.includeProjectItems = true});
    backUpAgain();
    // With its original gone, Proyecto comes back under its own name, which is the path the
    // callback edits. report.pdf stays where it is.
    std::filesystem::remove_all(original("Proyecto"));
    const auto result =
        BackupEngine::restore(backup, scope, cancellation, true, true, {}, [&](std::string_view s) {
          // "restore-moved" is reached once for each item, and Proyecto may not be the first, so
          // the file has to exist before it is edited.
          if (s == item.step && std::filesystem::exists(original("Proyecto/a.txt"))) {
            testing::touch(original("Proyecto/a.txt"));
            // "alpha" becomes "Alpha": still 5 bytes, so a comparison of sizes alone would miss
            // it.
            testing::overwrite(original("Proyecto/a.txt"), 0, "A");
          }
        });
    // The restore counts as done even though the retirement failed; that failure shows in the
    // result's fields, not as an error.
    ASSERT_TRUE(result) << item.name << ": " << ::testing::PrintToString(result.error());
    EXPECT_FALSE(result->backupRetired) << item.name;
    // Cutting off the drive's path and the slash leaves the folder's name. Comparing the whole
    // list also shows that no renamed folder stays behind.
    EXPECT_EQ(namesIn(drive), std::vector<std::string>{backup.substr(drive.size() + 1)})
        << item.name;
    EXPECT_EQ(result->retainedBackup, backup) << item.name;
    EXPECT_TRUE(check()) << item.name << ": the backup verifies";
    EXPECT_TRUE(BackupEngine::load(backup)) << item.name;
  }
}

// As the other user, in a folder that user owns: the whole way from a
// review to a restore in place of a folder its owner may not write to.
TEST(RestoreAsOwnerTest, AReadOnlyTopLevelFolderIsRestoredInPlace) {
  // Root passes over permission bits, so the restore has to run as another user. Linux lets such a
  // user move a folder to a new parent only with write permission on the folder itself, which
  // makes a 0555 folder the hard case.
  testing::TemporaryFolder base(testing::TemporaryFolder::Access::everyone);
  ASSERT_EQ(::chown(base.path().c_str(), testing::otherUser, testing::otherUser), 0);
  const std::string home = base.path().native() + "/home";
  const std::string documents = home + "/Documents";
  const std::string drive = base.path().native() + "/drive";

  // The codes run from 10 to 14 by stage, so the exit status alone tells how far the child came.
  enum { ok = 0, setup = 10, reviewFailed, createFailed, restoreFailed, wrongResult };
  EXPECT_EQ(testing::runAsOtherUser([&] {
              if (::mkdir(home.c_str(), 0700) != 0 || ::mkdir(documents.c_str(), 0700) != 0 ||
                  ::mkdir(drive.c_str(), 0700) != 0 ||
                  ::mkdir((documents + "/Solo").c_str(), 0700) != 0) {
                return setup;
              }
              // The file has to be written before the folder turns 0555, after which this user
              // could add nothing to it.
              testing::writeFile(documents + "/Solo/leer.txt", "solo lectura", 0444);
              ::chmod((documents + "/Solo").c_str(), 0555);
              const LocationContext context = testing::contextFor(home);
              const auto scope =
                  TrashDemoScope::selection(documents, {.directCleanupEnabled = true}, context);
              if (!scope) return reviewFailed;
              auto plan = TrashDemoEngine::reviewSelection(
                  *scope, testing::identityOf(documents),
                  {{"Solo", 0, testing::identityOf(documents + "/Solo")}}, {}, {});
              if (!plan || !plan->blocked.empty()) return reviewFailed;
              const BackupCancellation cancellation;
              // Source and drive are folders under one temporary folder, so the probe tells them
              // apart by path and reports two separate volumes.
              const BackupVolumeProbe probe = [&](std::string_view folder) {
                const bool onDrive = folder.starts_with(drive);
                return std::expected<BackupVolume, BackupVolumeFailure>(BackupVolume{
                    onDrive ? "B" : "A", onDrive ? "PB" : "PA", onDrive ? "sdb" : "sda", onDrive});
              };
              const auto created = BackupEngine::create(*plan, drive, cancellation, 90, probe);
              if (!created) return createFailed;
              // The original goes, as after a deletion with a backup.
              ::chmod((documents + "/Solo").c_str(), 0700);
              // Removing the file inside needs write permission on Solo, hence the change to 0700
              // just before.
              std::filesystem::remove_all(documents + "/Solo");

              const auto restored =
                  BackupEngine::restore(created->url, *scope, cancellation, true, true);
              if (!restored) return restoreFailed;
              struct stat status {};
              // Checks the folder's mode with all twelve permission bits, so a write bit lent for
              // the move and not taken back would show. The list of names proves that no working
              // folder is left.
              if (::lstat((documents + "/Solo").c_str(), &status) != 0 ||
                  (status.st_mode & 07777) != 0555 || !restored->backupRetired ||
                  testing::readWhole(documents + "/Solo/leer.txt") != "solo lectura" ||
                  namesIn(documents) != std::vector<std::string>{"Solo"}) {
                return wrongResult;
              }
              return ok;
            }),
            ok);
}

}  // namespace
}  // namespace quarvel
