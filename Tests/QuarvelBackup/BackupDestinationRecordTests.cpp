#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "BackupRestoreFixtures.h"
#include "QuarvelBackup/BackupDestinationRecord.h"

namespace quarvel {
namespace {

using testing::named;

// A backup folder on a drive the fake probe knows, and its saved record.
struct Destination {
  Destination() {
    drive = elsewhere.folder("Respaldo", 0700).native();
    auto made = BackupDestinationRecord::make(drive, probe);
    if (!made) throw std::runtime_error("no record of the drive");
    record = std::move(*made);
  }

  std::string resolved() const {
    const auto folder = record.resolve(probe);
    return folder ? "ok " + *folder : named(folder.error());
  }

  Destination(const Destination&) = delete;

  BackupVolume found{"VOLUME-B", "PARTITION-B", "sdb", true};
  std::function<std::expected<BackupVolume, BackupVolumeFailure>()> answer = [this] {
    return std::expected<BackupVolume, BackupVolumeFailure>(found);
  };
  BackupVolumeProbe probe = [this](std::string_view) { return answer(); };
  testing::TemporaryFolder elsewhere;
  std::string drive;
  BackupDestinationRecord record;
};

TEST(BackupDestinationTest, TheRecordHoldsWhatThePreferencesSaw) {
  const Destination test;
  const std::string& drive = test.drive;
  const BackupDestinationRecord& record = test.record;
  struct stat status {};
  ASSERT_EQ(::stat(drive.c_str(), &status), 0);
  EXPECT_EQ(record.bookmark, drive);
  EXPECT_EQ(record.lastPath, drive);
  EXPECT_EQ(record.volume, test.found);
  EXPECT_EQ(record.inode, status.st_ino);
  EXPECT_EQ(test.resolved(), "ok " + drive);
}

TEST(BackupDestinationTest, OnlyTheSameFolderOnTheSameVolumeAndPartitionResolves) {
  const struct {
    const char* name;
    std::function<void(Destination&)> change;
    std::string result;
  } cases[] = {
      {"nothing changed", [](auto&) {}, "ok"},
      {"another whole disk and not external",
       [](auto& test) {
         test.found.wholeDisk = "sdc";
         test.found.external = false;
       },
       "ok"},
      {"another volume", [](auto& test) { test.found.volume = "VOLUME-C"; }, "BackupError.volume"},
      {"another partition", [](auto& test) { test.found.partition = "PARTITION-C"; },
       "BackupError.volume"},
      {"a drive the probe refuses",
       [](auto& test) {
         test.answer = [] {
           return std::expected<BackupVolume, BackupVolumeFailure>(
               std::unexpected(BackupVolumeIssue::unsupportedFormat("vfat")));
         };
       },
       "BackupVolumeIssue.unsupportedFormat"},
      {"the folder made again at the same path",
       [](auto& test) {
         std::filesystem::remove(test.drive);
         // Linux may hand the freed inode number straight back: a folder
         // that got it is kept aside, so that the new one has another.
         for (int attempt = 0;; ++attempt) {
           test.elsewhere.folder("Respaldo", 0700);
           if (testing::identityOf(test.drive).inode != test.record.inode) break;
           std::filesystem::rename(test.drive, test.drive + std::to_string(attempt));
         }
       },
       "BackupError.destination"},
      {"a link in the path to the same folder",
       [](auto& test) {
         std::filesystem::rename(test.drive, test.drive + "-real");
         std::filesystem::create_directory_symlink("Respaldo-real", test.drive);
       },
       "BackupError.destination"},
      {"a folder others may write to", [](auto& test) { ::chmod(test.drive.c_str(), 0777); },
       "BackupError.destination"},
      {"the drive gone", [](auto& test) { std::filesystem::remove(test.drive); },
       "BookmarkResolutionError.notFound"},
      {"a reference that is no path", [](auto& test) { test.record.bookmark = "Respaldo"; },
       "BookmarkResolutionError.malformed"},
  };
  for (const auto& item : cases) {
    Destination test;
    item.change(test);
    const std::string result = test.resolved();
    EXPECT_EQ(result.substr(0, result.find(' ')), item.result) << item.name << ": " << result;
    // Resolving never rewrites the record.
    EXPECT_EQ(test.record.volume.wholeDisk, "sdb") << item.name;
  }
}

TEST(BackupDestinationTest, NoRecordIsMadeOfARefusedDriveOrAnUntrustedFolder) {
  Destination test;
  test.answer = [] {
    return std::expected<BackupVolume, BackupVolumeFailure>(
        std::unexpected(BackupVolumeIssue::readOnly()));
  };
  const auto refused = BackupDestinationRecord::make(test.drive, test.probe);
  ASSERT_FALSE(refused);
  EXPECT_EQ(named(refused.error()), "BackupVolumeIssue.readOnly");

  test.answer = [&test] { return std::expected<BackupVolume, BackupVolumeFailure>(test.found); };
  ::chmod(test.drive.c_str(), 0770);
  const auto shared = BackupDestinationRecord::make(test.drive, test.probe);
  ASSERT_FALSE(shared);
  EXPECT_EQ(named(shared.error()), "BackupError.destination");
}

}  // namespace
}  // namespace quarvel
