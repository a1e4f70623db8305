/*
 * Runs deletions on real temporary folders and checks what is left in Documents, in the staging
 * folder and on the backup drive. execute() makes its own backup and then deletes, while
 * removeVerified() deletes against a backup made beforehand. Step hooks are how the tests act in
 * the middle of a run: they record what exists at a named step, or change a file, a manifest or a
 * mount just then. A run that is refused early returns an error, but once items are being handed
 * over a failure is reported in that item's outcome and the call itself succeeds.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "PermanentRemovalFixtures.h"
#include "Support/FaultMounts.h"
#include "Support/MountedTree.h"

namespace quarvel {
namespace {

using testing::named;
using testing::namesIn;
using testing::onStep;
using testing::PermanentRemovalTest;

// The paths below `folder`, relative to it, links not followed.
std::set<std::string> pathsBelow(const std::string& folder) {
  std::set<std::string> paths;
  // A folder that cannot be opened gives an empty set instead of an exception. The code covers
  // opening only; a failure while walking on can still throw.
  std::error_code missing;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, missing)) {
    paths.insert(entry.path().lexically_relative(folder).native());
  }
  return paths;
}

std::string lastComponent(const std::string& path) {
  return std::filesystem::path(path).filename().native();
}

// The path the kernel gives an open descriptor.
std::string pathOf(int descriptor) {
  // A link that cannot be read gives an empty path, which matches no staging prefix, so callers
  // treat that descriptor as some other file.
  std::error_code unreadable;
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(descriptor), unreadable)
      .native();
}

TEST_F(PermanentRemovalTest, ItemsGoOnlyAfterTheirBackupVerifiedAndFoldersGoDeepestFirst) {
  makeFolderA();
  volumes[drive].external = true;  // an external drive passes whatever its disk
  volumes[drive].wholeDisk = "disk7";
  // The record is made from what the probe says about the drive, so it is made again after the two
  // changes above.
  remember();

  // What the staged A still holds at each removal, and what the receipt says.
  std::vector<std::set<std::string>> beforeEachRemoval;
  // Read at the first removal and kept, because the staging folder and its receipt are gone when
  // the run ends.
  std::optional<nlohmann::json> receipt;
  // The hook runs just before an entry is removed, so what it sees still includes that entry. The
  // first record holds A, A/b, A/b/c.txt, A/d and A/l.
  const PermanentRemoval::StepHook hook = [&](std::string_view step) {
    if (step != "delete-entry") return;
    const std::string staging = stagingFolder();
    if (!receipt) receipt = testing::receiptIn(staging);
    // Items are staged one after the other, and once nota.txt is the staged one its removal is
    // left out, which keeps the record to A's own five removals.
    if (testing::exists(staging + "/nota.txt")) return;
    std::set<std::string> held = pathsBelow(staging);
    held.erase("RECUPERACION.json");
    beforeEachRemoval.push_back(std::move(held));
  };
  // The staging folder's flushes, with whether A was still in it then.
  std::vector<bool> flushedWithA;
  FileSafetyCalls calls = FileSafetyCalls::system();
  // The real fsync is still called after the note is taken, so the run behaves as usual. The other
  // calls stay those of the system.
  calls.fsync = [&](int descriptor) {
    const std::string path = pathOf(descriptor);
    if (path.starts_with(documents() + "/.Quarvel-Trash-")) {
      flushedWithA.push_back(testing::exists(path + "/A"));
    }
    return ::fsync(descriptor);
  };

  const auto result = execute(hook, calls);
  ASSERT_TRUE(result) << ::testing::PrintToString(causeOf(result.error()));
  ASSERT_EQ(result->outcomes.size(), 2u);
  EXPECT_EQ(result->outcomes[0], (TrashMoveOutcome{"A", true, std::nullopt, std::nullopt}));
  EXPECT_EQ(result->outcomes[1], (TrashMoveOutcome{"nota.txt", true, std::nullopt, std::nullopt}));
  EXPECT_EQ(namesIn(documents()), std::vector<std::string>{}) << "no item, no staging folder";

  // The backup lies directly on the drive, is kept and still passes the
  // whole-backup check; the link was copied as a link and removed as one.
  EXPECT_EQ(namesIn(drive), std::vector<std::string>{lastComponent(result->backup)});
  EXPECT_TRUE(result->backup.starts_with(drive + "/Quarvel-Backup-"));
  EXPECT_TRUE(passesWholeCheck(result->backup));
  EXPECT_EQ(std::filesystem::read_symlink(result->backup + "/contents/A/l"), outsideTarget);
  EXPECT_EQ(testing::readWhole(outsideTarget), "outside");

  ASSERT_TRUE(receipt);
  EXPECT_EQ((*receipt)["operation"], "delete-with-backup");
  EXPECT_EQ((*receipt)["backupPath"], result->backup);

  // c.txt before b; b, d and l before A; A last, then the flush.
  ASSERT_EQ(beforeEachRemoval.size(), 5u);
  std::vector<std::set<std::string>> removed;
  // Each removal shows up as the difference between two neighbouring records, so five records give
  // four differences. std::set keeps its paths sorted, which set_difference requires.
  for (std::size_t index = 0; index + 1 < beforeEachRemoval.size(); ++index) {
    std::set<std::string> gone;
    std::ranges::set_difference(beforeEachRemoval[index], beforeEachRemoval[index + 1],
                                std::inserter(gone, gone.end()));
    removed.push_back(gone);
  }
  // No record follows the last removal, so whatever was still held before it is what it took.
  removed.push_back(beforeEachRemoval.back());
  EXPECT_EQ(removed[0], std::set<std::string>{"A/b/c.txt"});
  // Three paths over three removals, together with the set compared below, show that b, d and l
  // went one at a time. Their order among themselves is left open.
  EXPECT_EQ(removed[1].size() + removed[2].size() + removed[3].size(), 3u);
  std::set<std::string> middle;
  for (int index : {1, 2, 3}) middle.insert(removed[index].begin(), removed[index].end());
  EXPECT_EQ(middle, (std::set<std::string>{"A/b", "A/d", "A/l"}));
  EXPECT_EQ(removed[4], std::set<std::string>{"A"});
  ASSERT_FALSE(flushedWithA.empty());
  EXPECT_FALSE(flushedWithA.back()) << "the staging folder is flushed once A is gone";
}

TEST_F(PermanentRemovalTest, AFailedResolutionOrBackupPassesThroughWithNothingDeleted) {
  // A case may change the setup beforehand, act at a step through its hook, or do neither. An
  // empty function is a valid entry, so both are tested before they are called.
  const struct {
    const char* name;
    std::int64_t retentionDays;
    std::function<void()> change;
    PermanentRemoval::StepHook hook;
    std::string cause;
    bool located;  // a BackupFailure naming the incomplete folder
  } cases[] = {
      {"the drive gone",
       90,
       [this] { std::filesystem::rename(drive, drive + "-fuera"); },
       {},
       "BookmarkResolutionError.notFound",
       false},
      {"a retention out of range", 89, {}, {}, "BackupError.changed", false},
      // A deletion the journal cannot record makes no backup either.
      {"a move journal others may write",
       90,
       [this] { home.folder(".local/share/Quarvel/Moves", 0777); },
       {},
       "MoveJournalRefusal.shared",
       false},
      {"a file touched while it is copied",
       90,
       {},
       onStep("backup-copied", 1, [this] { testing::touch(original("A/d"), 1'650'000'000); }),
       "BackupError.changed",
       true},
  };
  for (const auto& item : cases) {
    startAfresh();
    makeFolderA();
    if (item.change) item.change();
    bool verified = false;
    // Wraps the case's own hook so that reaching "delete-verified" is noted as well. That step
    // comes before any item is staged.
    const PermanentRemoval::StepHook hook = [&](std::string_view step) {
      if (step == "delete-verified") verified = true;
      if (item.hook) item.hook(step);
    };
    // Called directly because the fixture's execute() fixes the retention at 90 days, and one case
    // needs 89.
    const auto result =
        PermanentRemoval::execute(plan, record, item.retentionDays, *stop, moves(), probe, hook,
                                  FileSafetyCalls::system(), environment);
    ASSERT_FALSE(result) << item.name;
    EXPECT_EQ(named(causeOf(result.error())), item.cause) << item.name;
    const auto location = locationOf(result.error());
    EXPECT_EQ(location.has_value(), item.located) << item.name;
    if (location) {
      // A backup that failed midway stays on the drive under its incomplete name, and the error
      // says where.
      EXPECT_TRUE(location->starts_with(drive + "/.Quarvel-Backup-incomplete-")) << item.name;
    }
    EXPECT_FALSE(verified) << item.name;
    // Where no folder is named in the error, no finished backup may exist either.
    if (!item.located) {
      for (const std::string& name : namesIn(drive)) {
        EXPECT_FALSE(name.starts_with("Quarvel-Backup-")) << item.name;
      }
    }
    EXPECT_EQ(namesIn(documents()), (std::vector<std::string>{"A", "nota.txt"})) << item.name;
    EXPECT_EQ(pathsBelow(original("A")), (std::set<std::string>{"b", "b/c.txt", "d", "l"}))
        << item.name;
  }
}

// A move journal that cannot be made or written stops the deletion before
// its backup is made, with the journal's own reason. Each fault is made in a
// child with its own mounts.
TEST_F(PermanentRemovalTest, AJournalThatCannotBeWrittenStopsTheDeletionBeforeItsBackup) {
  const std::string data = (home / ".local/share").native();
  const struct {
    const char* name;
    // Returns whether the fault could be set up, so a mount that fails is reported as such and not
    // taken for a refusal.
    std::function<bool()> fault;
    std::string cause;
  } cases[] = {
      {"a file named Quarvel",
       [&] { return testing::writeFile(data + "/Quarvel", ""), true; },
       "MoveJournalRefusal.notFolder"},
      {"a read-only data folder",
       [&] { return testing::mountReadOnlyForTest(data); },
       "MoveJournalRefusal.readOnly"},
      {"a full data folder",
       [&] { return testing::mountFullForTest(data); },
       "MoveJournalRefusal.full"},
  };
  for (const auto& item : cases) {
    startAfresh();
    makeFolderA();
    // The folder has to exist before something can be mounted over it.
    home.folder(".local/share");
    // The checks run in a child process, where a failed expectation would not reach this test.
    // They are gathered as text instead, and an empty string means that nothing went wrong.
    const std::string failures = testing::failuresInPrivateMounts([&]() -> std::string {
      if (!item.fault()) return "the fault could not be made\n";
      bool backedUp = false;
      const auto result = execute([&](std::string_view step) {
        // Matches the steps of making a backup, such as "backup-working" and "backup-copied", so
        // even a backup that was started and then dropped is noticed.
        if (step.starts_with("backup")) backedUp = true;
      });
      std::string found;
      if (result) return "the deletion ran\n";
      if (named(causeOf(result.error())) != item.cause) {
        found += "cause " + named(causeOf(result.error())) + "\n";
      }
      if (backedUp) found += "a backup was started\n";
      for (const std::string& name : namesIn(drive)) found += "on the drive: " + name + "\n";
      if (pathsBelow(original("A")) != std::set<std::string>{"b", "b/c.txt", "d", "l"}) {
        found += "A changed\n";
      }
      // The file named Quarvel lies on the disk itself and would outlast the child, giving the
      // next case the wrong fault. The error code keeps a read-only mount from turning this
      // removal into an exception.
      std::error_code kept;  // on a read-only drive
      std::filesystem::remove(data + "/Quarvel", kept);
      return found;
    });
    EXPECT_EQ(failures, "") << item.name;
  }
}

TEST_F(PermanentRemovalTest, EveryRefusedCheckLeavesEverythingInPlace) {
  const std::string otherDrive = elsewhere.folder("other-drive", 0700).native();
  // Writes a changed copy of the fixture's manifest over the one in the backup. The stored files
  // stay as they are, so what gets refused is the disagreement with the manifest.
  const auto rewriteManifest = [this](const std::function<void(BackupManifest&)>& change) {
    BackupManifest other = manifest;
    change(other);
    std::filesystem::remove(inBackup("MANIFEST.json"));
    testing::writeFile(inBackup("MANIFEST.json"), *other.encode());
  };
  const struct {
    const char* name;
    std::function<void()> change;
    std::string cause;
  } cases[] = {
      {"the backup in a subfolder of the destination",
       [this] {
         std::filesystem::create_directory(drive + "/viejos");
         const std::string moved = drive + "/viejos/" + lastComponent(backup);
         std::filesystem::rename(backup, moved);
         // The deletion is pointed at the new place, so the backup is found and complete, and what
         // is wrong is that it does not lie directly in the destination.
         backup = moved;
       },
       "BackupError.destination"},
      {"the backup on another destination",
       [&] {
         // This drive has its own volume and partition and shares disk0 with the originals, so the
         // volume rules have nothing against it. The refusal is about the backup lying on a
         // different drive than the record names.
         volumes[otherDrive] = {"VOLUME-C", "PARTITION-C", "disk0", false};
         auto made = BackupDestinationRecord::make(otherDrive, probe);
         ASSERT_TRUE(made);
         record = *made;
       },
       "BackupError.destination"},
      {"the destination on the originals' volume",
       [this] { sourceVolume.volume = destinationVolume.volume; }, "BackupError.volume"},
      {"the destination on the originals' partition",
       [this] { sourceVolume.partition = destinationVolume.partition; }, "BackupError.volume"},
      {"an internal destination on another disk", [this] { volumes[drive].wholeDisk = "disk1"; },
       "BackupError.volume"},
      {"a manifest made from another folder",
       [&] { rewriteManifest([](BackupManifest& other) { other.source = "/elsewhere"; }); },
       "BackupError.invalid"},
      {"a manifest with one path more",
       [&] {
         rewriteManifest([](BackupManifest& other) {
           BackupEntry extra = other.entries.back();
           // The added entry copies the last one under a new path, so the manifest lists something
           // that the reviewed folder does not hold.
           extra.path = "Proyecto/extra.txt";
           other.entries.push_back(extra);
         });
       },
       "BackupError.invalid"},
      {"a manifest with one path fewer",
       [&] {
         rewriteManifest([](BackupManifest& other) {
           std::erase_if(other.entries, [](const BackupEntry& entry) {
             return entry.path == "Proyecto/sub/c.txt";
           });
         });
       },
       "BackupError.invalid"},
      {"one byte flipped in the backup",
       [this] { testing::overwrite(inBackup("contents/Proyecto/sub/b.bin"), 1024 * 1024, "X"); },
       "BackupVerificationFailure.digest"},
      {"a file touched after the backup",
       [this] { testing::touch(original("Proyecto/a.txt"), 1'650'000'000); },
       "BackupError.changed"},
      {"a link swapped in for an item",
       [this] {
         std::filesystem::remove(original("report.pdf"));
         std::filesystem::create_symlink(outsideTarget, original("report.pdf"));
       },
       "TrashReviewFailure.symlink"},
      {"the drive gone", [this] { std::filesystem::rename(drive, drive + "-fuera"); },
       "BookmarkResolutionError.notFound"},
  };
  for (const auto& item : cases) {
    startAfresh();
    backUp();
    item.change();
    // Taken after the change, since some cases alter the originals themselves. Any later
    // difference is then the work of the deletion.
    const auto before = testing::picture(documents());
    // "delete-verified" is reached once the checks have passed, so it must stay false in each
    // case.
    bool verified = false;
    const auto result = removeVerified(onStep("delete-verified", 1, [&] { verified = true; }));
    ASSERT_FALSE(result) << item.name;
    EXPECT_EQ(named(result.error()), item.cause) << item.name;
    EXPECT_FALSE(verified) << item.name;
    EXPECT_EQ(testing::picture(documents()), before) << item.name;
    EXPECT_EQ(testing::readWhole(outsideTarget), "outside") << item.name;
  }
}

TEST_F(PermanentRemovalTest, TheDeletingMoverRefusesABackupOrOriginalChangedUnderIt) {
  // The changes are made at "before-mover", when the first checks have passed and the folder is
  // already staged. They test what is checked again right before deleting.
  const struct {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"the destination gone", [this] { std::filesystem::rename(drive, drive + "-fuera"); }},
      {"the manifest replaced by another valid one",
       [this] {
         BackupManifest other = manifest;
         // The manifest still decodes and describes the same files; only the retention differs, 91
         // days in place of the earlier value. Being valid is not enough: it has to be the
         // manifest that was verified.
         other.retentionDays = 91;
         std::filesystem::remove(inBackup("MANIFEST.json"));
         testing::writeFile(inBackup("MANIFEST.json"), *other.encode());
       }},
      {"the contents folder replaced by a copy",
       [this] {
         // The copy holds the same files under the same name but is another folder. Links are
         // copied as links, so the tree matches in that respect too.
         std::filesystem::rename(inBackup("contents"), drive + "/old-contents");
         std::filesystem::copy(drive + "/old-contents", inBackup("contents"),
                               std::filesystem::copy_options::recursive |
                                   std::filesystem::copy_options::copy_symlinks);
       }},
      {"one byte flipped in the item's backup",
       [this] { testing::overwrite(inBackup("contents/Proyecto/a.txt"), 0, "A"); }},
      {"one byte flipped in the staged original",
       [this] { testing::overwrite(stagingFolder() + "/Proyecto/sub/c.txt", 0, "C"); }},
      {"a file added to the staged original",
       [this] { testing::writeFile(stagingFolder() + "/Proyecto/sub/nuevo.txt", "nuevo"); }},
  };
  for (const auto& item : cases) {
    startAfresh();
    backUp();
    const auto result = removeVerified(onStep("before-mover", 1, item.change));
    // A refusal at this point is not an error of the whole run; it appears as an item that was not
    // moved.
    ASSERT_TRUE(result) << item.name;
    // One outcome for two items: the run stopped at the folder and did not go on to report.pdf.
    ASSERT_EQ(result->outcomes.size(), 1u) << item.name;
    EXPECT_FALSE(result->outcomes[0].moved) << item.name;
    // No recovery place is given because the item went back to its own name and nothing waits in
    // staging.
    EXPECT_EQ(result->outcomes[0].recoveryURL, std::nullopt) << item.name;
    // The folder is back whole under its name; report.pdf was not touched.
    EXPECT_TRUE(testing::exists(original("Proyecto/sub/b.bin"))) << item.name;
    EXPECT_TRUE(testing::exists(original("Proyecto/enlace"))) << item.name;
    EXPECT_TRUE(testing::exists(original("report.pdf"))) << item.name;
    EXPECT_EQ(stagingFolder(), "") << item.name;
  }
}

TEST_F(PermanentRemovalTest, TheRunEndsAtTheFirstItemNotDeletedOrAtAStop) {
  const auto makeThree = [this] {
    startAfresh();
    for (const char* name : {"one.txt", "two.txt", "three.txt"}) {
      // Each file holds its own name, so two.txt has the seven bytes "two.txt". The change below
      // writes at offset 7, which appends and gives "two.txt!".
      home.file(std::string("Documents/") + name, name, 0600);
    }
    plan = review({}, {"one.txt", "two.txt", "three.txt"});
    backUpAgain();
  };

  // The second item changes once every check passed: it stays, and so does
  // the third, which is never handed over.
  makeThree();
  auto result = removeVerified(
      onStep("delete-verified", 1, [this] { testing::overwrite(original("two.txt"), 7, "!"); }));
  ASSERT_TRUE(result);
  // The item that failed is reported, but the third has no outcome at all, which tells it apart
  // from one that was tried.
  ASSERT_EQ(result->outcomes.size(), 2u);
  EXPECT_TRUE(result->outcomes[0].moved);
  EXPECT_EQ(result->outcomes[1].name, "two.txt");
  EXPECT_FALSE(result->outcomes[1].moved);
  EXPECT_EQ(namesIn(documents()), (std::vector<std::string>{"three.txt", "two.txt"}));
  EXPECT_EQ(testing::readWhole(original("two.txt")), "two.txt!");

  // A stop asked for while the first item is deleted ends the run after it.
  makeThree();
  // The request comes at the first item's "confirmed" step. The item under way is completed and
  // reported, and the stop takes effect before the next one. startAfresh() made a new stop flag,
  // so earlier runs have no influence.
  result = removeVerified(onStep("confirmed", 1, [this] { stop->requestStop(); }));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->outcomes.size(), 1u);
  EXPECT_TRUE(result->outcomes[0].moved);
  EXPECT_EQ(namesIn(documents()), (std::vector<std::string>{"three.txt", "two.txt"}));
  EXPECT_TRUE(passesWholeCheck(backup));
}

TEST_F(PermanentRemovalTest, AFolderChangedWhileItIsDeletedComesBackPartlyDeleted) {
  // The changes come at the first "delete-entry", when A is staged and checked but none of its
  // entries is gone. How much comes back depends on how far the removal gets: a new file lets the
  // known entries go and blocks only A itself, while a write to c.txt, the first to be removed,
  // keeps them all.
  const struct {
    const char* name;
    std::function<void(const std::string& stagedA)> change;
    std::set<std::string> left;  // what comes back in A
  } cases[] = {
      {"a file added",
       [](const std::string& stagedA) { testing::writeFile(stagedA + "/nuevo.txt", "nuevo"); },
       {"nuevo.txt"}},
      {"a link swapped in for a file",
       [this](const std::string& stagedA) {
         std::filesystem::remove(stagedA + "/d");
         std::filesystem::create_symlink(outsideTarget, stagedA + "/d");
       },
       // Refused at d: b went before it, l was never reached.
       {"d", "l"}},
      {"a file written to in place",
       [](const std::string& stagedA) { testing::overwrite(stagedA + "/b/c.txt", 0, "C"); },
       {"b", "b/c.txt", "d", "l"}},
  };
  for (const auto& item : cases) {
    startAfresh();
    makeFolderA();
    backUpAgain();
    const auto result =
        removeVerified(onStep("delete-entry", 1, [&] { item.change(stagingFolder() + "/A"); }));
    ASSERT_TRUE(result) << item.name;
    ASSERT_EQ(result->outcomes.size(), 1u) << item.name;
    // The item counts as not deleted even if parts of it are gone, and the cause says that it
    // changed.
    EXPECT_EQ(result->outcomes[0],
              (TrashMoveOutcome{"A", false, std::nullopt, CacheCleanupError::changed}))
        << item.name;
    // A is back under its own name; nota.txt was never handed over.
    EXPECT_EQ(pathsBelow(original("A")), item.left) << item.name;
    EXPECT_TRUE(testing::exists(original("nota.txt"))) << item.name;
    EXPECT_EQ(stagingFolder(), "") << item.name;
    // The link swapped in for d points at this file, so its text shows that the removal did not
    // follow the link.
    EXPECT_EQ(testing::readWhole(outsideTarget), "outside") << item.name;
    // The entries already removed now exist only in the backup, so it has to be complete.
    EXPECT_TRUE(passesWholeCheck(backup)) << item.name;
  }
}

TEST_F(PermanentRemovalTest, AnItemGoneWithoutItsFinalFlushStaysRecordedWithItsBackup) {
  makeFolderA();
  backUpAgain();
  FileSafetyCalls calls = FileSafetyCalls::system();
  // Fails the way fsync does, with -1 and errno set, for descriptors inside a staging folder.
  // Others are flushed for real.
  calls.fsync = [this](int descriptor) {
    if (pathOf(descriptor).starts_with(documents() + "/.Quarvel-Trash-")) {
      errno = EIO;
      return -1;
    }
    return ::fsync(descriptor);
  };
  const auto result = removeVerified({}, calls);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->outcomes.size(), 1u);
  // Although A is no longer there, it is not reported as deleted, because its removal was never
  // confirmed on the disk.
  EXPECT_FALSE(result->outcomes[0].moved);
  // A is gone; its staging folder stays with the receipt naming the backup.
  const std::string staging = stagingFolder();
  // Here the outcome does name a recovery place, unlike the cases where the item is put back:
  // there is nothing left to put back, and the receipt leads to the backup.
  EXPECT_EQ(result->outcomes[0].recoveryURL, staging);
  EXPECT_EQ(namesIn(staging), std::vector<std::string>{"RECUPERACION.json"});
  EXPECT_EQ(testing::receiptIn(staging)["backupPath"], backup);
  EXPECT_TRUE(passesWholeCheck(backup));
  EXPECT_TRUE(testing::exists(original("nota.txt")));
}

TEST_F(PermanentRemovalTest, ADeletionNeverReachesIntoAnotherMount) {
  makeFolderA();
  backUpAgain();
  // Codes of the checks in the child, which alone sees the mount.
  enum { ok, notMounted = 10, failed, deleted, reached };
  // The child's answer comes back as a number: ok is 0, and the others run from 10 to 13, so a
  // failure tells which check it was.
  EXPECT_EQ(testing::runInPrivateMounts([&] {
              bool mounted = false;
              const auto result = removeVerified(onStep("delete-entry", 1, [&] {
                const std::string folder = stagingFolder() + "/A/b";
                mounted = testing::mountForTest("", folder);
                if (mounted) testing::writeFile(folder + "/c.txt", "another drive's");
              }));
              if (!mounted) return notMounted;
              if (!result || result->outcomes.size() != 1) return failed;
              if (result->outcomes[0].moved) return deleted;
              // A is back under its own name with the mount still on b, so reading c.txt there
              // gives the other drive's text if nothing reached into it.
              return testing::readWhole(original("A/b/c.txt")) == "another drive's" ? ok : reached;
            }),
            ok);
  // Checked outside the child, on the backup as it lies on the drive.
  EXPECT_TRUE(passesWholeCheck(backup));
}

}  // namespace
}  // namespace quarvel
