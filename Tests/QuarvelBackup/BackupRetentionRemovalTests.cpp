/*
 * Checks that an expired backup is deleted only while all that was known at its listing still
 * holds. listExpired() makes a backup, records the drive, scans at the moment of expiry and keeps
 * the entry found; approve() then asks for its removal at a given time. The order matters, because
 * approve() uses the record, entry and expiry that listExpired() stored. The refusal test changes
 * one circumstance between the two calls and compares the drive's contents before and after.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "BackupRestoreFixtures.h"
#include "QuarvelBackup/BackupRetention.h"

namespace quarvel {
namespace {

using std::chrono::seconds;
using testing::named;
using testing::namesIn;

// A real backup on the drive, listed as expired by a scan 90 days on, and
// the saved record of the drive as the preferences made it.
class BackupRetentionRemovalTest : public testing::BackupRestoreTest {
 protected:
  void listExpired() {
    backUpAgain();
    auto made = BackupDestinationRecord::make(drive, probe);
    ASSERT_TRUE(made);
    record = std::move(*made);
    // 90 days are 7,776,000 seconds. This is the first moment at which the scan lists the backup,
    // so one second less is already too early.
    expiry = BackupManifest::timeOf(manifest.completedAt) + seconds(90 * 86400);
    const auto report = BackupRetention::scan(drive, expiry);
    ASSERT_TRUE(report);
    ASSERT_EQ(report->expired.size(), 1u);
    listed = report->expired.front();
  }

  std::expected<void, BackupOperationError> approve(std::chrono::system_clock::time_point now) {
    return BackupRetention::approveRemoval(listed, record, now, cancellation, probe);
  }

  BackupDestinationRecord record;
  ExpiredBackup listed;
  std::chrono::system_clock::time_point expiry;
};

TEST_F(BackupRetentionRemovalTest, AnApprovedExpiredBackupIsRemovedWhole) {
  makeItems();
  plan = review({"Proyecto"}, {"report.pdf"}, {.includeProjectItems = true});
  listExpired();
  const auto removed = approve(expiry);
  ASSERT_TRUE(removed) << ::testing::PrintToString(removed.error());
  // No hidden retired folder may remain either, since the drive has to be wholly empty.
  EXPECT_TRUE(namesIn(drive).empty());
  const auto after = BackupRetention::scan(drive, expiry);
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->expired.empty());
}

TEST_F(BackupRetentionRemovalTest, NothingIsDeletedUnlessEveryCheckStillHolds) {
  makeItems();
  plan = review({"Proyecto"}, {"report.pdf"}, {.includeProjectItems = true});
  // An empty change leaves the drive alone, and an empty now means the moment of expiry. The times
  // are functions because listExpired() sets expiry and manifest anew for each case, after this
  // table is built.
  const struct {
    const char* name;
    std::function<void()> change;
    std::function<std::chrono::system_clock::time_point()> now;
    std::string cause;
    bool wrapped;  // a retirement failure, which names the backup
  } cases[] = {
      {"moved into a subfolder of the destination",
       [this] {
         // The part after the drive path and its slash is the folder's name. Both listed.url and
         // backup follow the move, so the refusal is about the place and not about a missing
         // folder.
         const std::string moved = drive + "/viejos/" + listed.url.substr(drive.size() + 1);
         std::filesystem::create_directory(drive + "/viejos");
         std::filesystem::rename(listed.url, moved);
         listed.url = moved;
         backup = moved;
       },
       {},
       "BackupError.changed",
       false},
      {"its manifest replaced by another valid one",
       [this] {
         BackupManifest other = manifest;
         // 91 days is within the accepted range, so the new manifest is valid in itself and is
         // refused only because it differs from the listed one.
         other.retentionDays = 91;
         std::filesystem::remove(inBackup("MANIFEST.json"));
         testing::writeFile(inBackup("MANIFEST.json"), *other.encode());
       },
       {},
       "BackupError.changed",
       false},
      {"an extra file added",
       [this] { testing::writeFile(inBackup("contents/Proyecto/nuevo.txt")); },
       {},
       "BackupError.changed",
       true},
      {"the clock set back before the expiry",
       {},
       [this] { return expiry - seconds(1); },
       "BackupError.changed",
       false},
      {"the clock set back before the backup was made",
       {},
       [this] { return BackupManifest::timeOf(manifest.completedAt) - seconds(1); },
       "BackupError.changed",
       false},
      {"the drive gone",
       [this] { std::filesystem::rename(drive, drive + "-fuera"); },
       {},
       "BookmarkResolutionError.notFound",
       false},
      {"another drive at the same place",
       [this] { volumes[drive].volume = "VOLUME-C"; },
       {},
       "BackupError.volume",
       false},
  };
  for (const auto& item : cases) {
    listExpired();
    if (item.change) item.change();
    // When the drive was renamed away its contents must be compared at the new place.
    const std::string where = std::filesystem::exists(drive) ? drive : drive + "-fuera";
    // Taken after the change, so a difference found later can come only from the removal attempt.
    const auto before = testing::picture(where);
    const auto removed = approve(item.now ? item.now() : expiry);
    ASSERT_FALSE(removed) << item.name;
    EXPECT_EQ(named(causeOf(removed.error())), item.cause) << item.name;
    // Only a failure wrapped by the retirement carries the backup's location; the other refusals
    // carry none.
    EXPECT_EQ(locationOf(removed.error()), item.wrapped ? std::optional(listed.url) : std::nullopt)
        << item.name;
    EXPECT_EQ(testing::picture(where), before) << item.name;
    // Put things back for the next case.
    if (where != drive) std::filesystem::rename(where, drive);
    volumes[drive] = destinationVolume;
  }
}

}  // namespace
}  // namespace quarvel
