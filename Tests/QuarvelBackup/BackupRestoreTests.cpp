/*
 * Restores a backup into the personal documents folder and checks what lands there, what the
 * result reports and what is left after a failure or refusal. A restore test makes its backup
 * through the fixture, then removes or changes originals or backup files, and restores either into
 * a new folder or to the original location. Pictures of folders taken before the call are compared
 * with those after it, so they must follow the last deliberate change. The fixture's manifest is
 * the reference for modes and times. The naming rule for clashes is also tested alone, on plain
 * strings.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BackupRestoreFixtures.h"

namespace quarvel {
namespace {

using testing::BackupRestoreTest;
using testing::named;
using testing::namesIn;

constexpr const char* uuidPattern = "[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}";

class RestoreTest : public BackupRestoreTest {
 protected:
  // The fixture's backup, scope and cancellation are read at the moment of the call, so a test may
  // change them or the files first. Without a hook an empty function is passed on.
  std::expected<BackupResult, BackupOperationError> restore(
      bool originalLocation, bool retire, const BackupEngine::StepHook& hook = {}) {
    return BackupEngine::restore(backup, scope, cancellation, originalLocation, retire, {}, hook);
  }

  // The originals are gone, as after a deletion with a backup.
  void removeOriginals() {
    std::filesystem::remove_all(original("Proyecto"));
    std::filesystem::remove(original("report.pdf"));
  }

  // The restored tree below `root` has the recorded modes and times.
  void expectRecordedModesAndTimes(const std::string& root,
                                   const std::map<std::string, std::string>& names = {}) const {
    // The walk follows the manifest, not the disk: an entry missing from the restored tree fails
    // at lstat, but an extra file would go unnoticed here.
    for (const BackupEntry& entry : manifest.entries) {
      // Linux gives a symbolic link no settable mode of its own, so links are left to a check of
      // their target.
      if (entry.kind == "link") continue;
      std::string path = entry.path;
      // Only the top-level name can differ after a restore. For "Proyecto/sub/b.bin" the first
      // part is "Proyecto", and a new name is joined with the rest, "/sub/b.bin". A path without a
      // slash, such as "report.pdf", is its own first part and leaves an empty rest.
      const std::string first = path.substr(0, path.find('/'));
      if (const auto renamed = names.find(first); renamed != names.end()) {
        path = renamed->second + path.substr(first.size());
      }
      struct stat status {};
      // lstat does not follow links, so a link standing in for a restored file would show its own
      // mode. A failed ASSERT leaves only this helper; the calling test goes on.
      ASSERT_EQ(::lstat((root + "/" + path).c_str(), &status), 0) << path;
      // The mask drops the file type bits and keeps the permissions with setuid, setgid and
      // sticky.
      EXPECT_EQ(status.st_mode & 07777, entry.mode) << path;
      EXPECT_EQ(status.st_mtim.tv_sec, entry.modified) << path;
      EXPECT_EQ(status.st_mtim.tv_nsec, entry.nanos) << path;
    }
  }
};

// The originals stay in place during this restore, which shows that a new folder avoids clashes
// without renaming any item.
TEST_F(RestoreTest, NewFolderModeRestoresAVerifiedCopyAndRetiresTheBackup) {
  backUp();
  const auto originals = testing::picture(original("Proyecto"));
  const auto result = restore(false, true);
  ASSERT_TRUE(result) << ::testing::PrintToString(result.error());

  const std::string name = std::filesystem::path(result->url).filename();
  // The UUID is fresh for each restore, so the name can only be matched by its form. regex_match
  // needs the whole name to fit, with nothing before or after.
  EXPECT_TRUE(std::regex_match(name, std::regex(std::string("Quarvel-Restored-") + uuidPattern)));
  EXPECT_EQ(result->url, documents() + "/" + name);
  EXPECT_EQ(namesIn(result->url), (std::vector<std::string>{"Proyecto", "report.pdf"}));
  EXPECT_EQ(testing::picture(result->url + "/Proyecto"), originals);
  EXPECT_EQ(testing::readWhole(result->url + "/report.pdf"), "%PDF-1.7");
  expectRecordedModesAndTimes(result->url);
  EXPECT_EQ(result->files, 4);
  // Only file contents count towards the total; its last term is the 8 bytes of "%PDF-1.7" in
  // report.pdf.
  EXPECT_EQ(result->bytes, 5 + (2 * 1024 * 1024 + 3) + 2 + 8);
  EXPECT_TRUE(result->recoveredNames.empty());
  EXPECT_TRUE(result->backupRetired);
  EXPECT_FALSE(result->retainedBackup);
  EXPECT_TRUE(namesIn(drive).empty()) << "the backup is retired";
  // Nothing else was made in the target.
  EXPECT_EQ(namesIn(documents()), (std::vector<std::string>{"Proyecto", name, "report.pdf"}));
}

// With the originals gone both names are free, so each item maps to itself in recoveredNames
// instead of getting a recovered name.
TEST_F(RestoreTest, OriginalLocationModeWithoutClashesKeepsEveryName) {
  backUp();
  removeOriginals();
  std::vector<std::string> steps;
  const auto result =
      restore(true, false, [&](std::string_view step) { steps.emplace_back(step); });
  ASSERT_TRUE(result) << ::testing::PrintToString(result.error());
  EXPECT_EQ(result->url, documents());
  EXPECT_EQ(result->recoveredNames, (std::map<std::string, std::string>{
                                        {"Proyecto", "Proyecto"}, {"report.pdf", "report.pdf"}}));
  // Journal and working folder are gone.
  EXPECT_EQ(namesIn(documents()), (std::vector<std::string>{"Proyecto", "report.pdf"}));
  expectRecordedModesAndTimes(documents());
  // The helper above skips links, so the link is checked here by the target text it holds.
  EXPECT_EQ(std::filesystem::read_symlink(original("Proyecto/enlace")), "a.txt");
  // The copy is finished and the journal step reached before anything moves into place.
  // "restore-moved" comes twice because two top-level items are moved.
  EXPECT_EQ(steps, (std::vector<std::string>{"restore-working", "restore-copied", "restore-journal",
                                             "restore-moved", "restore-moved"}));
  EXPECT_FALSE(result->backupRetired);
  EXPECT_EQ(namesIn(drive).size(), 1u) << "kept when not asked to retire";
  EXPECT_TRUE(check());
}

// A recovered name is the stem, the tag, then the extension. The stem is cut to at most 160 bytes,
// and an extension counts only up to 32 bytes after its dot. The tag takes 49 bytes, so the
// longest result is 160 + 49 + 1 + 32 = 242 bytes, within the usual limit of 255 for a file name.
TEST(RecoveredNameTest, AFileKeepsAShortExtensionAndTheStemIsCutAtACharacterBoundary) {
  const std::string uuid = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
  const std::string tag = " (recovered-" + uuid + ")";
  const std::string extension33(33, 'x');
  const std::string extension32(32, 'x');
  // 81 two-byte characters (162 bytes), and a letter with a combining accent
  // straddling byte 160.
  std::string accents;
  for (int index = 0; index < 81; ++index) accents += "ñ";
  // The letter e is byte 160 and its accent takes bytes 161 and 162. A plain cut at 160 would keep
  // the e and lose the accent, so the whole combined character goes and 159 bytes remain.
  const std::string combined = std::string(159, 'a') + "e\xCC\x81" + "z";
  struct Case {
    std::string name;
    bool file;
    std::string expected;
  };
  // Only the last dot starts an extension, and only in files: a folder keeps its full name before
  // the tag. A leading dot, a final dot and a 33-byte extension leave the name whole as well.
  const Case cases[] = {
      {"report.pdf", true, "report" + tag + ".pdf"},
      {"Holiday.photos", false, "Holiday.photos" + tag},
      {"archive.tar.gz", true, "archive.tar" + tag + ".gz"},
      {".profile", true, ".profile" + tag},
      {"ends-with-dot.", true, "ends-with-dot." + tag},
      {"a." + extension32, true, "a" + tag + "." + extension32},
      {"a." + extension33, true, "a." + extension33 + tag},
      {accents + ".txt", true, accents.substr(0, 160) + tag + ".txt"},
      {combined, true, std::string(159, 'a') + tag},
  };
  for (const Case& item : cases) {
    EXPECT_EQ(BackupEngine::recoveredName(item.name, item.file, uuid), item.expected) << item.name;
  }
}

TEST_F(RestoreTest, TakenNamesGetRecoveredNamesAndWhatStoodThereIsUnchanged) {
  home.file("Documents/Holiday.photos/inside.jpg", "jpg", 0600);
  // 90 two-byte characters make a stem of 180 bytes, which has to be cut to 160, or 80 characters,
  // once the tag is added.
  const std::string longName = [] {
    std::string name;
    for (int index = 0; index < 90; ++index) name += "ü";
    return name + ".txt";
  }();
  const std::string longExtension = "data." + std::string(33, 'e');
  home.file("Documents/" + longName, "largo", 0600);
  home.file("Documents/" + longExtension, "ext", 0600);
  makeItems();
  plan = review({"Proyecto", "Holiday.photos"}, {"report.pdf", longName, longExtension},
                {.includeProjectItems = true});
  backUpAgain();
  // Originals still stand, changed since the backup: none may be touched.
  testing::overwrite(original("report.pdf"), 0, "%PDF-2.0");
  testing::writeFile(original("Holiday.photos/nueva.jpg"), "nueva");
  // Taken after the changes above, so it records the altered originals and not the state that was
  // backed up.
  const auto before = testing::picture(documents());

  const auto result = restore(true, true);
  ASSERT_TRUE(result) << ::testing::PrintToString(result.error());
  const auto& names = result->recoveredNames;
  ASSERT_EQ(names.size(), 5u);
  const auto matches = [](const std::string& name, const std::string& pattern) {
    return std::regex_match(name, std::regex(pattern));
  };
  const std::string tag = std::string(" \\(recovered-") + uuidPattern + "\\)";
  EXPECT_TRUE(matches(names.at("report.pdf"), "report" + tag + "\\.pdf"));
  EXPECT_TRUE(matches(names.at("Holiday.photos"), "Holiday\\.photos" + tag));
  EXPECT_TRUE(matches(names.at(longExtension), "data\\.e{33}" + tag));
  // The first 160 bytes are the shortened stem, so the tag must begin exactly at offset 160.
  EXPECT_EQ(names.at(longName).substr(0, 160), longName.substr(0, 160));
  EXPECT_TRUE(matches(names.at(longName).substr(160), tag + "\\.txt"));
  EXPECT_TRUE(matches(names.at("Proyecto"), "Proyecto" + tag));
  EXPECT_NE(names.at("report.pdf").substr(20), names.at("Proyecto").substr(22))
      << "each name has a UUID of its own";

  // Everything that stood there is as it was; the restored items are beside it.
  auto after = testing::picture(documents());
  // Only paths from the earlier picture are compared, since the restored items are new. A path
  // that has vanished makes at() throw, which also fails the test.
  for (const auto& [path, description] : before) EXPECT_EQ(after.at(path), description) << path;
  EXPECT_EQ(testing::readWhole(documents() + "/" + names.at("report.pdf")), "%PDF-1.7");
  // nueva.jpg was written after the backup, so its absence shows that the folder came from the
  // backup and was not merged with the original.
  EXPECT_EQ(namesIn(documents() + "/" + names.at("Holiday.photos")),
            std::vector<std::string>{"inside.jpg"});
  expectRecordedModesAndTimes(documents(), names);
  EXPECT_TRUE(result->backupRetired);
  EXPECT_TRUE(namesIn(drive).empty());
}

TEST_F(RestoreTest, ABackupFileAlteredAtTheSameSizePublishesNothing) {
  backUp();
  removeOriginals();
  // One byte changes in the middle of the file while its length stays the same, so a comparison of
  // sizes alone would miss it.
  testing::overwrite(inBackup("contents/Proyecto/sub/b.bin"), 1024 * 1024, "X");
  const auto backupBefore = testing::picture(backup);

  for (const bool originalLocation : {false, true}) {
    const auto result = restore(originalLocation, true);
    ASSERT_FALSE(result);
    const auto names = namesIn(documents());
    // The documents folder was emptied before, so the single name left is the working folder. The
    // error names that folder, and the backup stays as it was although retirement was asked for.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].starts_with(".Quarvel-Restore-incomplete-"));
    EXPECT_EQ(result.error(),
              BackupOperationError(BackupFailure{BackupError::changed, original(names[0])}));
    EXPECT_EQ(testing::picture(backup), backupBefore);
    // The leftover goes, so that the second mode starts from an empty folder too.
    std::filesystem::remove_all(original(names[0]));
  }
}

TEST_F(RestoreTest, RefusalsBeforeTheWorkingFolderWriteNothing) {
  backUp();
  // The backup moved into a personal folder, so that a scope of it or of
  // its contents holds.
  home.folder("Documents/Copias", 0700);
  const std::string moved = original("Copias/") + std::filesystem::path(backup).filename().native();
  std::filesystem::rename(backup, moved);
  backup = moved;
  home.folder("Documents/Otra", 0700);
  struct Case {
    const char* name;
    std::string target;
    bool originalLocation;
  };
  const Case cases[] = {
      {"the target is not the recorded source", original("Otra"), true},
      {"the target is the backup", backup, false},
      {"the target lies inside the backup", backup + "/contents", false},
  };
  const auto before = testing::picture(documents());
  for (const Case& item : cases) {
    const auto target =
        TrashDemoScope::selection(item.target, {.directCleanupEnabled = true}, context);
    // The scope itself must be valid, otherwise the refusal below could come from a bad selection
    // and not from the restore.
    ASSERT_TRUE(target && target->validate(item.target)) << item.name;
    const auto result =
        BackupEngine::restore(backup, *target, cancellation, item.originalLocation, false);
    ASSERT_FALSE(result) << item.name;
    EXPECT_EQ(result.error(), testing::bare(BackupError::destination)) << item.name;
    EXPECT_EQ(testing::picture(documents()), before) << item.name;
  }
}

}  // namespace
}  // namespace quarvel
