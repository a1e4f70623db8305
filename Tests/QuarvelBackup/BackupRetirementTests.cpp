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
  return names.size() == 1 && names[0].starts_with(".Quarvel-Backup-retired-") ? names[0] : "";
}

TEST_F(BackupRestoreTest, ASuccessfulRemovalLeavesNeitherTheBackupNorItsRetiredFolder) {
  backUp();
  std::vector<std::string> steps;
  const auto removed = BackupRetirement::removeApproved(
      backup, manifest, cancellation, {}, [&](std::string_view step) { steps.emplace_back(step); });
  ASSERT_TRUE(removed) << ::testing::PrintToString(removed.error().cause);
  EXPECT_TRUE(namesIn(drive).empty());
  // Every item but the folder itself, then the folder.
  EXPECT_EQ(std::ranges::count(steps, "retire-deleting"),
            static_cast<long>(manifest.entries.size()) + 2);
  EXPECT_EQ(steps.front(), "retire-renamed");
}

struct RefusalCase {
  const char* name;
  std::function<void()> change;
  std::string cause;
};

TEST_F(BackupRestoreTest, AnythingButTheApprovedBackupIsRefusedBeforeTheRename) {
  backUp();
  const RefusalCase cases[] = {
      {"an extra item a file browser left",
       [this] { testing::writeFile(inBackup("contents/Proyecto/.DS_Store")); },
       "BackupError.changed"},
      {"the retention days edited",
       [this] {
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
    backUpAgain();
    item.change();
    const auto before = testing::picture(backup);
    const auto removed = BackupRetirement::removeApproved(backup, manifest, cancellation);
    ASSERT_FALSE(removed) << item.name;
    EXPECT_EQ(named(removed.error().cause), item.cause) << item.name;
    EXPECT_EQ(removed.error().location, backup) << item.name;
    EXPECT_EQ(namesIn(drive), std::vector<std::string>{std::filesystem::path(backup).filename()})
        << item.name;
    EXPECT_EQ(testing::picture(backup), before) << item.name;
  }
}

TEST_F(BackupRestoreTest, AChangeAfterTheRenameLeavesTheRetiredFolderWholeAndNamesIt) {
  backUp();
  struct Case {
    const char* name;
    std::function<void(const std::string& retired)> afterRename;
    BackupRetirement::Step beforeRemoval;
    std::string cause;
    bool renamedBack;  // proven whole, the folder takes its own name again
  };
  const Case cases[] = {
      {"a file touched, same contents",
       [](const std::string& retired) { testing::touch(retired + "/contents/Proyecto/a.txt"); },
       {},
       "BackupError.changed",
       false},
      {"an item added",
       [](const std::string& retired) { testing::writeFile(retired + "/contents/nuevo"); },
       {},
       "BackupError.changed",
       false},
      {"a step before removal that fails",
       {},
       [] { return std::expected<void, BackupCause>(std::unexpected(BackupError::io)); },
       "BackupError.io",
       true},
  };
  for (const Case& item : cases) {
    backUpAgain();
    const auto whole = testing::picture(backup);
    const auto removed = BackupRetirement::removeApproved(
        backup, manifest, cancellation, item.beforeRemoval, [&](std::string_view step) {
          const std::string retired = drive + "/" + retiredIn(namesIn(drive));
          if (step == "retire-renamed" && item.afterRename) item.afterRename(retired);
        });
    ASSERT_FALSE(removed) << item.name;
    EXPECT_EQ(named(removed.error().cause), item.cause) << item.name;
    if (item.renamedBack) {
      EXPECT_EQ(removed.error().location, backup) << item.name;
      EXPECT_EQ(testing::picture(backup), whole) << item.name;
      EXPECT_TRUE(check()) << item.name << ": the backup verifies under its own name";
      continue;
    }
    const std::string retired = retiredIn(namesIn(drive));
    ASSERT_FALSE(retired.empty()) << item.name;
    EXPECT_EQ(removed.error().location, drive + "/" + retired) << item.name;
    auto after = testing::picture(drive + "/" + retired);
    std::erase_if(after, [](const auto& entry) { return entry.first == "contents/nuevo"; });
    // Times aside, every item is still there.
    EXPECT_EQ(after.size(), whole.size()) << item.name;
    EXPECT_EQ(after.at("MANIFEST.json"), whole.at("MANIFEST.json")) << item.name;
    EXPECT_EQ(after.at("contents/Proyecto/sub/b.bin"), whole.at("contents/Proyecto/sub/b.bin"));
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
    EXPECT_TRUE(left.contains("MANIFEST.json")) << item.name;
    std::filesystem::remove_all(drive + "/" + retired);
  }
}

TEST(DeepestFirstTest, EveryItemComesBeforeTheFolderThatHoldsIt) {
  EXPECT_EQ(
      BackupRetirement::deepestFirst({"MANIFEST.json", "contents", "contents/P", "contents/P/sub",
                                      "contents/P/sub/f", "contents/Q", "contents/P/g"}),
      (std::vector<std::string>{"contents/P/sub/f", "contents/P/sub", "contents/P/g", "contents/P",
                                "contents/Q", "MANIFEST.json", "contents"}));
  EXPECT_EQ(BackupRetirement::deepestFirst({"b", "/a//", "c/d"}),
            (std::vector<std::string>{"c/d", "b", "/a//"}))
      << "empty pieces do not count; equal depths keep their order";
}

}  // namespace
}  // namespace quarvel
