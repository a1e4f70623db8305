/*
 * Builds small drive folders and checks how a retention scan sorts their entries into complete,
 * expired, retired and skipped ones, and when it stops early. ScanDrive writes backups that
 * consist of little more than a manifest, and the tests pass the scan a chosen time, so expiry
 * needs no waiting. Each case gets a new drive, because the counts cover all that lies in the
 * folder. The last tests cover the limits on entries and running time, and a folder whose
 * permissions rule it out.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "BackupRestoreFixtures.h"
#include "ManifestFixtures.h"
#include "QuarvelBackup/BackupRetention.h"
#include "QuarvelCore/Uuid.h"

namespace quarvel {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

constexpr std::int64_t day = 86400;

// A backup folder's manifest and nothing else: the scan reads no more.
struct ScanDrive {
  // The folder name is built from the manifest's own id, and the name returned is relative to the
  // drive. retentionDays is written without a range check, so that tests can store values such as
  // 89 or 3651 that the scan must turn down.
  std::string addBackup(double completedAt, std::int64_t retentionDays = 90) {
    BackupManifest manifest = testing::sampleManifest();
    manifest.id = Uuid::unique().toString();
    manifest.completedAt = completedAt;
    manifest.retentionDays = retentionDays;
    const std::string name = "Quarvel-Backup-" + manifest.id;
    drive.folder(name + "/contents", 0700);
    ::chmod((drive / name).c_str(), 0700);
    drive.file(name + "/MANIFEST.json", *manifest.encode(), 0600);
    return name;
  }

  // The moment `completedAt` seconds after 2001 plus whole days.
  static system_clock::time_point at(double completedAt, std::int64_t days = 0) {
    // Days are added as whole 86,400-second steps: at(t0, 120) lies 10,368,000 seconds after t0.
    return BackupManifest::timeOf(completedAt) + seconds(days * day);
  }

  std::expected<BackupRetentionReport, BackupError> scan(system_clock::time_point now,
                                                         const BackupRetention::Clock& clock = {}) {
    return BackupRetention::scan(drive.path().native(), now, clock);
  }

  // Keeps the order of the report, which the test of the sorting relies on.
  static std::vector<std::string> names(const BackupRetentionReport& report) {
    std::vector<std::string> names;
    for (const ExpiredBackup& backup : report.expired) {
      names.push_back(std::filesystem::path(backup.url).filename());
    }
    return names;
  }

  // The names in the order the folder lists them.
  std::vector<std::string> listed() const {
    // The names are left unsorted, as readdir gives them, and hidden ones are included; only the
    // folder's entries for itself and its parent are dropped.
    std::vector<std::string> names;
    DIR* stream = ::opendir(drive.path().c_str());
    while (const dirent* entry = ::readdir(stream)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(stream);
    return names;
  }

  testing::TemporaryFolder drive;
  // Holds the targets of links, so that they do not count as entries of the drive.
  testing::TemporaryFolder outside;
};

constexpr double t0 = 800'000'000;

TEST(BackupRetentionScanTest, AnEmptyFolderHasNothingToReport) {
  ScanDrive test;
  auto scan = [&](auto now) { return test.scan(now); };
  // A default report has zero counts, empty lists and no limit reached, so the comparison covers
  // all of it at once.
  EXPECT_EQ(scan(system_clock::now()), BackupRetentionReport{});
}

// Expiry includes its exact moment: one second earlier the backup is counted as complete but not
// listed. The last case, day 485, is 120 days of retention plus 365.
TEST(BackupRetentionScanTest, ABackupIsListedFromTheMomentItExpires) {
  ScanDrive test;
  auto at = ScanDrive::at;
  const auto scan = [&](auto now) { return test.scan(now); };
  const std::string name = test.addBackup(t0, 120);
  const struct {
    const char* name;
    system_clock::time_point now;
    bool listed;
  } cases[] = {
      {"a second before", at(t0, 120) - seconds(1), false},
      {"exactly at expiry", at(t0, 120), true},
      {"a year later", at(t0, 485), true},
  };
  for (const auto& item : cases) {
    const auto report = scan(item.now);
    ASSERT_TRUE(report) << item.name;
    EXPECT_EQ(report->completeCount, 1) << item.name;
    EXPECT_EQ(report->skipped, 0) << item.name;
    EXPECT_EQ(ScanDrive::names(*report),
              item.listed ? std::vector{name} : std::vector<std::string>{})
        << item.name;
  }
  const auto report = scan(at(t0, 120));
  const ExpiredBackup& expired = report->expired.at(0);
  EXPECT_EQ(expired.url, (test.drive / name).native());
  // The sum is 800,000,000 + 10,368,000 = 810,368,000, on the same scale as completedAt.
  EXPECT_EQ(expired.expiresAt, t0 + 120.0 * day);
  EXPECT_EQ(expired.manifest.retentionDays, 120);
  // "Quarvel-Backup-" has 15 characters, so the rest of the folder name is the id.
  EXPECT_EQ(expired.id(), name.substr(15));
  EXPECT_EQ(expired.bytes(), 3);  // the one file; folders and links count nothing
}

// Each case puts exactly one entry on the drive, so it must show up as one skipped and nowhere
// else. The retention cases lie just outside the accepted range of 90 to 3650 days.
TEST(BackupRetentionScanTest, EverythingThatIsNotAUsableBackupIsSkipped) {
  const std::string id = Uuid::unique().toString();
  const struct {
    const char* name;
    std::function<void(ScanDrive&)> make;
  } cases[] = {
      {"an unrelated file", [](auto& test) { test.drive.file("notas.txt", "x"); }},
      {"a hidden incomplete folder",
       [&](auto& test) { test.drive.folder(".Quarvel-Backup-incomplete-" + id, 0700); }},
      {"a file named like a retired folder",
       [&](auto& test) { test.drive.file(".Quarvel-Backup-retired-" + id, "{}"); }},
      {"a link named like a retired folder",
       [&](auto& test) {
         test.drive.link(test.outside.path().native(), ".Quarvel-Backup-retired-" + id);
       }},
      {"a link named like a backup",
       [&](auto& test) {
         // To a whole, expired backup that lies elsewhere.
         const std::string real = test.addBackup(t0);
         // The backup is moved off the drive, which leaves the link as the only entry. Following
         // it would find a valid, expired backup and list it.
         std::filesystem::rename(test.drive / real, test.outside / real);
         test.drive.link((test.outside / real).native(), "Quarvel-Backup-" + id);
       }},
      {"a file named like a backup",
       [&](auto& test) { test.drive.file("Quarvel-Backup-" + id, "{}"); }},
      {"a name without a UUID", [](auto& test) { test.drive.folder("Quarvel-Backup-2024", 0700); }},
      {"a manifest that does not load",
       [](auto& test) {
         const std::string name = test.addBackup(t0);
         // Ten bytes are too few for a whole manifest, so the JSON breaks off and cannot be
         // parsed.
         std::filesystem::resize_file(test.drive / (name + "/MANIFEST.json"), 10);
       }},
      {"a retention too short", [](auto& test) { test.addBackup(t0, 89); }},
      {"a retention too long", [](auto& test) { test.addBackup(t0, 3651); }},
  };
  for (const auto& item : cases) {
    ScanDrive test;
    item.make(test);
    // 4000 days exceed even the retention of 3651, so a backup wrongly accepted would appear as
    // expired and not hide as merely complete.
    const auto report = test.scan(ScanDrive::at(t0, 4000));
    ASSERT_TRUE(report) << item.name;
    EXPECT_EQ(report->skipped, 1) << item.name;
    EXPECT_EQ(report->completeCount, 0) << item.name;
    EXPECT_TRUE(report->expired.empty()) << item.name;
    EXPECT_TRUE(report->retired.empty()) << item.name;
  }
}

// A retired folder is no backup: skipped, and listed for the recovery.
TEST(BackupRetentionScanTest, AHiddenRetiredFolderIsSkippedListedAndLeftAsItIs) {
  ScanDrive test;
  const std::string name = ".Quarvel-Backup-retired-" + Uuid::unique().toString();
  test.drive.folder(name, 0700);
  test.drive.file(name + "/resto", "x");
  const auto report = test.scan(ScanDrive::at(t0, 4000));
  ASSERT_TRUE(report);
  EXPECT_EQ(report->skipped, 1);
  EXPECT_EQ(report->completeCount, 0);
  ASSERT_EQ(report->retired.size(), 1u);
  EXPECT_EQ(report->retired[0].url, (test.drive / name).native());
  // No recovery runs in this test, so the entry keeps the state that the scan gave it.
  EXPECT_EQ(report->retired[0].state, RetiredBackup::State::found);
  EXPECT_EQ(test.listed(), std::vector<std::string>{name});
}

// Counted in days from t0, the expiries are 100 for late, 90 for both ties, 70 for early and 3650
// for the last one. The scan at day 100 therefore just includes late, and the order is early, the
// ties, late.
TEST(BackupRetentionScanTest, TheEarliestExpiryComesFirstAndTiesKeepTheFolderOrder) {
  ScanDrive drive;
  const auto addBackup = [&](double completedAt, std::int64_t days = 90) {
    return drive.addBackup(completedAt, days);
  };
  const std::string late = addBackup(t0 + 10 * day);
  const std::string tie1 = addBackup(t0);
  const std::string tie2 = addBackup(t0);
  const std::string early = addBackup(t0 - 30 * day, 100);  // expires 20 days before the ties
  addBackup(t0, 3650);                                      // complete, not expired
  std::vector<std::string> ties;
  // The ids are random and the folder order belongs to the file system, so the expected order of
  // the ties is read from the drive.
  for (const auto& name : drive.listed()) {
    if (name == tie1 || name == tie2) ties.push_back(name);
  }
  const auto report = drive.scan(ScanDrive::at(t0, 100));
  ASSERT_TRUE(report);
  EXPECT_EQ(ScanDrive::names(*report), (std::vector{early, ties[0], ties[1], late}));
  EXPECT_EQ(report->completeCount, 5);
  EXPECT_FALSE(report->limited);
}

// Exactly 1000 entries are all examined and the report is not limited. With 1001 the count of
// skipped entries stays at 1000 and limited tells that something was left unread.
TEST(BackupRetentionScanTest, TheScanStopsAtItsEntryLimit) {
  for (const std::size_t count : {std::size_t{1000}, std::size_t{1001}}) {
    ScanDrive test;
    for (std::size_t i = 0; i < count; ++i) test.drive.file('f' + std::to_string(i));
    const auto report = test.scan(system_clock::now());
    ASSERT_TRUE(report);
    EXPECT_EQ(report->skipped, 1000) << count;
    EXPECT_EQ(report->limited, count > 1000) << count;
  }
}

TEST(BackupRetentionScanTest, TheScanStopsOnceFiveSecondsOfUptimeHavePassed) {
  ScanDrive test;
  for (int i = 0; i < 10; ++i) test.drive.file('f' + std::to_string(i));
  // Each reading of the clock is a second later than the one before.
  std::chrono::steady_clock::time_point now{};
  // The time is advanced before it is returned, so the first reading is 1 second and the deadline
  // falls at 6. The readings before the first five entries are 2 to 6, which still pass; the next
  // one, 7, ends the scan.
  const auto clock = [&now] { return now += seconds(1); };
  const auto report = test.scan(system_clock::now(), clock);
  ASSERT_TRUE(report);
  // Read at the start, then before each entry: the sixth is past the deadline.
  EXPECT_EQ(report->skipped, 5);
  // The same flag serves both limits, so a caller cannot tell from it whether time or entries ran
  // out.
  EXPECT_TRUE(report->limited);
}

TEST(BackupRetentionScanTest, AnUntrustedFolderIsNotScanned) {
  ScanDrive test;
  ::chmod(test.drive.path().c_str(), 0777);
  // A drive folder that everyone may write to gives an error and not an empty report, so it cannot
  // be mistaken for a drive without backups.
  EXPECT_EQ(test.scan(system_clock::now()), std::unexpected(BackupError::destination));
}

}  // namespace
}  // namespace quarvel
