/*
 * Removes an approved backup and interferes at chosen moments to see what is left on the drive. A
 * removal locks, renames the folder to a retired name, runs the caller's last step and then
 * deletes from the deepest item up. It names its steps to a callback, and the tests change files
 * from inside that callback, so the damage lands at a known point. The error's location tells
 * where the backup now is: its own name when nothing was deleted and it could go back, otherwise
 * the retired folder. The tables share the fixture's stop flag, which is why the cancelling cases
 * come last.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "BackupRestoreFixtures.h"

namespace quarvel {
namespace {

using testing::BackupRestoreTest;
using testing::named;
using testing::namesIn;

// The one folder left on the drive when it is a retired backup.
std::string retiredIn(const std::vector<std::string>& names) {
  // The size test guards names[0], so an empty drive gives "". Two names also give "", even when
  // one of them is a retired folder: callers must leave nothing else on the drive.
  return names.size() == 1 && names[0].starts_with(".Quarvel-Backup-retired-") ? names[0] : "";
}

TEST_F(BackupRestoreTest, ASuccessfulRemovalLeavesNeitherTheBackupNorItsRetiredFolder) {
  backUp();
  std::vector<std::string> steps;
  // The empty argument is the step before removal, left out here. The callback copies the name it
  // gets, because a string_view need not outlive the call.
  const auto removed = BackupRetirement::removeApproved(
      backup, manifest, cancellation, {}, [&](std::string_view step) { steps.emplace_back(step); });
  ASSERT_TRUE(removed) << ::testing::PrintToString(removed.error().cause);
  EXPECT_TRUE(namesIn(drive).empty());
  // Every item but the folder itself, then the folder.
  EXPECT_EQ(std::ranges::count(steps, "retire-deleting"),
            static_cast<long>(manifest.entries.size()) + 2);
  // The lock has to come before the rename, and the rename before any deletion: a half-deleted
  // folder must not carry the published name.
  EXPECT_EQ(steps.front(), "retire-locked");
  EXPECT_EQ(steps.at(1), "retire-renamed");
}

struct RefusalCase {
  const char* name;
  std::function<void()> change;
  std::string cause;
};

TEST_F(BackupRestoreTest, AnythingButTheApprovedBackupIsRefusedBeforeTheRename) {
  backUp();
  // The first four changes are made on disk while `manifest` keeps the approved values, so a
  // refusal means the folder was compared with what the caller approved.
  const RefusalCase cases[] = {
      {"an extra item a file browser left",
       [this] { testing::writeFile(inBackup("contents/Proyecto/.DS_Store")); },
       "BackupError.changed"},
      {"the retention days edited",
       [this] {
         // The edited copy still decodes, with 365 days in it. What gives it away is the
         // difference from the approved manifest, not a decoding failure.
         BackupManifest edited = manifest;
         edited.retentionDays = 365;
         std::filesystem::remove(inBackup("MANIFEST.json"));
         testing::writeFile(inBackup("MANIFEST.json"), *edited.encode());
       },
       "BackupError.changed"},
      {"a manifest that no longer loads",
       [this] { testing::overwrite(inBackup("MANIFEST.json"), 0, "["); },
       "ManifestDecodingError.dataCorrupted"},
      {"the same size, other bytes",
       [this] { testing::overwrite(inBackup("contents/Proyecto/sub/b.bin"), 7, "x"); },
       "BackupVerificationFailure.digest"},
      // Last: the stop holds for the rest of the test.
      {"cancelled before it starts", [this] { cancellation.requestStop(); },
       "BackupError.cancelled"},
  };
  for (const RefusalCase& item : cases) {
    // A new backup per case keeps one case's damage out of the next.
    backUpAgain();
    item.change();
    // Taken after the change, so the comparison below shows that the refused removal itself
    // altered nothing, damage included.
    const auto before = testing::picture(backup);
    const auto removed = BackupRetirement::removeApproved(backup, manifest, cancellation);
    ASSERT_FALSE(removed) << item.name;
    EXPECT_EQ(named(removed.error().cause), item.cause) << item.name;
    EXPECT_EQ(removed.error().location, backup) << item.name;
    // The published name alone on the drive means that no retired folder stayed behind.
    EXPECT_EQ(namesIn(drive), std::vector<std::string>{std::filesystem::path(backup).filename()})
        << item.name;
    EXPECT_EQ(testing::picture(backup), before) << item.name;
  }
}

// Between the rename and the first deletion the backup is still complete, so a failure there must
// undo the rename and report the published path.
TEST_F(BackupRestoreTest, AnyFailureBeforeTheFirstDeletionRenamesTheBackupBack) {
  backUp();
  struct Case {
    const char* name;
    std::string step;  // where `change` runs, given the retired folder
    std::function<void(const std::string& retired)> change;
    BackupRetirement::Step beforeRemoval;
    std::string cause;
    bool verifies;  // the folder under its own name passes the whole-backup check
  };
  // The error is captured by value because the returned callable runs long after this call has
  // ended.
  const auto failing = [](BackupError error) {
    return [error] { return std::expected<void, BackupCause>(std::unexpected(error)); };
  };
  // A touched file stops the removal although the folder later passes the check against the
  // manifest. The removal is therefore stricter than the check: it also refuses changes the
  // manifest does not show.
  const Case cases[] = {
      {"a file touched, same contents",
       "retire-renamed",
       [](const std::string& retired) { testing::touch(retired + "/contents/Proyecto/a.txt"); },
       {},
       "BackupError.changed",
       true},
      {"an item added",
       "retire-renamed",
       [](const std::string& retired) { testing::writeFile(retired + "/contents/nuevo"); },
       {},
       "BackupError.changed",
       false},
      {"a step before removal that fails",
       "",
       {},
       failing(BackupError::io),
       "BackupError.io",
       true},
      {"a stop during the step before removal",
       "",
       {},
       failing(BackupError::cancelled),
       "BackupError.cancelled",
       true},
      {"the first removal refused: its item changed",
       "retire-deleting",
       [](const std::string& retired) {
         // These two are the deepest files. Both are touched so that the first deletion meets a
         // changed item whichever of them comes first.
         testing::touch(retired + "/contents/Proyecto/sub/b.bin");
         testing::touch(retired + "/contents/Proyecto/sub/c.txt");
       },
       {},
       "BackupError.changed",
       true},
      // Last: the stop holds for the rest of the test.
      {"a stop before the first removal",
       "retire-deleting",
       [this](const std::string&) { cancellation.requestStop(); },
       {},
       "BackupError.cancelled",
       true},
  };
  for (const Case& item : cases) {
    backUpAgain();
    const auto whole = testing::picture(backup);
    std::vector<std::string> steps;
    const auto removed = BackupRetirement::removeApproved(
        backup, manifest, cancellation, item.beforeRemoval, [&](std::string_view step) {
          // "retire-deleting" is reported once per item, but the change must run only at the
          // first. The name is added to `steps` after this test, so the count is still 0 at that
          // moment. Testing item.change keeps an empty function from being called, which would
          // throw.
          if (step == item.step && item.change &&
              (step != "retire-deleting" || std::ranges::count(steps, step) == 0)) {
            // The retired name is not known in advance, so it is read from the drive, which holds
            // only that folder by now.
            item.change(drive + "/" + retiredIn(namesIn(drive)));
          }
          steps.emplace_back(step);
        });
    ASSERT_FALSE(removed) << item.name;
    EXPECT_EQ(named(removed.error().cause), item.cause) << item.name;
    EXPECT_EQ(removed.error().location, backup) << item.name;
    EXPECT_EQ(namesIn(drive), std::vector<std::string>{std::filesystem::path(backup).filename()})
        << item.name;
    EXPECT_EQ(std::ranges::count(steps, "retire-restored"), 1) << item.name;
    auto after = testing::picture(backup);
    // The added item is kept through the rename back, so it is taken out before comparing. What
    // remains must equal the picture from before the removal.
    std::erase_if(after, [](const auto& entry) { return entry.first == "contents/nuevo"; });
    EXPECT_EQ(after, whole) << item.name << ": nothing of it was deleted";
    // Checked with a stop flag of its own: the last case's stays set.
    EXPECT_EQ(BackupRetirement::check(backup, manifest, BackupCancellation()).has_value(),
              item.verifies)
        << item.name;
    // Loading is asked of every case, even the one with an added item, which loads but fails the
    // whole check.
    EXPECT_TRUE(BackupEngine::load(backup)) << item.name;
  }
}

// A rename back happens only while the retired name holds the folder of the
// first inventory, and never over an entry that took the published name:
// then the retired folder is named, and it is still that backup.
TEST_F(BackupRestoreTest, WhereTheBackupCannotGoBackTheRetiredFolderIsNamed) {
  backUp();
  struct Case {
    const char* name;
    std::function<void(const std::string& retired)> afterRename;
    bool whole;  // the retired name still holds the backup
  };
  const Case cases[] = {
      {"another folder put in its place",
       [this](const std::string& retired) {
         // The name still exists but now leads to a new, empty folder. Renaming that back would
         // publish it as the backup, so a matching name is not enough.
         std::filesystem::rename(retired, drive + "/aparte");
         std::filesystem::create_directory(retired);
       },
       false},
      // Last: the restore below leaves other items in the personal folder.
      {"its published name taken meanwhile",
       [this](const std::string& retired) {
         // Two changes are needed: the touch makes the removal fail, and the new folder then
         // blocks the way back. Without the touch the deletion would simply go on.
         std::filesystem::create_directory(backup);
         testing::touch(retired + "/contents/Proyecto/a.txt");
       },
       true},
  };
  for (const Case& item : cases) {
    backUpAgain();
    std::string retired;
    const auto removed = BackupRetirement::removeApproved(
        backup, manifest, cancellation, {}, [&](std::string_view step) {
          if (step != "retire-renamed") return;
          retired = drive + "/" + retiredIn(namesIn(drive));
          item.afterRename(retired);
        });
    ASSERT_FALSE(removed) << item.name;
    EXPECT_EQ(named(removed.error().cause), "BackupError.changed") << item.name;
    EXPECT_EQ(removed.error().location, retired) << item.name;
    EXPECT_TRUE(std::filesystem::exists(retired)) << item.name;
    // In the other case the retired name holds an empty folder, with nothing to load or restore.
    if (!item.whole) continue;
    // The retired folder loads, verifies and restores as the backup.
    const auto loaded = BackupEngine::load(retired);
    ASSERT_TRUE(loaded) << item.name;
    EXPECT_EQ(*loaded, manifest) << item.name;
    EXPECT_TRUE(BackupRetirement::check(retired, manifest, cancellation)) << item.name;
    std::filesystem::remove_all(original("Proyecto"));
    const auto restored = BackupEngine::restore(retired, scope, cancellation, true, true);
    ASSERT_TRUE(restored) << item.name;
    EXPECT_TRUE(restored->backupRetired) << item.name;
    EXPECT_EQ(namesIn(drive), std::vector<std::string>{std::filesystem::path(backup).filename()})
        << item.name << ": only the folder that took the name is left";
  }
}

TEST_F(BackupRestoreTest, StoppingOrAddingDuringTheDeletionLeavesTheRetiredFolderPartlyDeleted) {
  backUp();
  struct Case {
    const char* name;
    std::function<void(const std::string& retired)> atThird;
    std::string cause;
    std::string stillThere;
  };
  const Case cases[] = {
      // The deepest items first: b.bin and c.txt, then sub, which is no
      // longer empty.
      {"a file created in a folder not yet removed",
       [](const std::string& retired) { testing::writeFile(retired + "/contents/Proyecto/sub/x"); },
       "BackupError.io", "contents/Proyecto/sub/x"},
      // Last: the stop holds for the rest of the test.
      {"a stop", [this](const std::string&) { cancellation.requestStop(); },
       "BackupError.cancelled", "contents/Proyecto/a.txt"},
  };
  for (const Case& item : cases) {
    backUpAgain();
    int deleting = 0;
    const auto removed = BackupRetirement::removeApproved(
        backup, manifest, cancellation, {}, [&](std::string_view step) {
          // The counter moves only on "retire-deleting", since && stops at the first false part.
          // At 3 two items are already gone, so there is no way back to a whole backup.
          if (step == "retire-deleting" && ++deleting == 3) {
            item.atThird(drive + "/" + retiredIn(namesIn(drive)));
          }
        });
    ASSERT_FALSE(removed) << item.name;
    EXPECT_EQ(named(removed.error().cause), item.cause) << item.name;
    const std::string retired = retiredIn(namesIn(drive));
    ASSERT_FALSE(retired.empty()) << item.name;
    EXPECT_EQ(removed.error().location, drive + "/" + retired) << item.name;
    const auto left = testing::picture(drive + "/" + retired);
    EXPECT_FALSE(left.contains("contents/Proyecto/sub/b.bin")) << item.name;
    EXPECT_FALSE(left.contains("contents/Proyecto/sub/c.txt")) << item.name;
    EXPECT_TRUE(left.contains(item.stillThere)) << item.name;
    // The manifest lies at the top level, so deeper items go first and an interrupted deletion
    // still has it.
    EXPECT_TRUE(left.contains("MANIFEST.json")) << item.name;
    // The next case needs an empty drive, or retiredIn would see two names and return "".
    std::filesystem::remove_all(drive + "/" + retired);
  }
}

TEST(DeepestFirstTest, EveryItemComesBeforeTheFolderThatHoldsIt) {
  // Depth is the number of path pieces: contents/P/sub/f has 4, contents/P/sub and contents/P/g
  // have 3, and MANIFEST.json and contents have 1. Ties stay in input order, so contents/P/sub
  // precedes contents/P/g.
  EXPECT_EQ(
      BackupRetirement::deepestFirst({"MANIFEST.json", "contents", "contents/P", "contents/P/sub",
                                      "contents/P/sub/f", "contents/Q", "contents/P/g"}),
      (std::vector<std::string>{"contents/P/sub/f", "contents/P/sub", "contents/P/g", "contents/P",
                                "contents/Q", "MANIFEST.json", "contents"}));
  // "/a//" has one piece, like "b", so both follow "c/d" with its two.
  EXPECT_EQ(BackupRetirement::deepestFirst({"b", "/a//", "c/d"}),
            (std::vector<std::string>{"c/d", "b", "/a//"}))
      << "empty pieces do not count; equal depths keep their order";
}

}  // namespace
}  // namespace quarvel
