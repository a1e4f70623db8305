/*
 * Checks the monitor that counts expired backups on the saved drive without blocking its caller. A
 * check takes the settings and a time, asks a volume probe about the drive on another thread, and
 * brings the count back through the event loop. Tests therefore wait with event handling before
 * they read the count. The fixture can hold the probe at a gate or change its answer, and it
 * counts the calls, so a test can tell a check that was skipped from one that ran and found
 * nothing.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QuarvelBackup/ManifestFixtures.h"
#include "QuarvelCore/InMemoryPreferenceStore.h"
#include "QuarvelCore/Uuid.h"
#include "Support/HangDeadline.h"
#include "Support/ProbeGate.h"
#include "Support/TemporaryFolder.h"
#include "UI/Backup/BackupRetentionMonitor.h"

namespace quarvel {
namespace {

using namespace std::chrono_literals;
using std::chrono::system_clock;

// Handles events between looks at the condition, because a finished check is delivered through the
// event loop; sleeping alone would never see it. Returns false once the deadline passes, so a hang
// becomes a failed test.
bool waitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + quarvel::testing::hangDeadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A backup folder holding two expired backups and one that is not, saved as
// the destination, and a drive probe that counts its calls.
struct RetentionDrive {
  // Members are initialised in declaration order before this body runs, so the drive, the probe
  // and t0 are ready here. The first two backups carry finish times far in the past and the third
  // finishes at t0, which makes the expected count 2.
  RetentionDrive() {
    const testing::UnguardedScope setUp("the backup drive and its saved record");
    addBackup(100'000'000);
    addBackup(200'000'000);
    addBackup(BackupManifest::referenceSeconds(t0));
    // Making the record calls the probe once, so probed is already 1 when a test begins.
    auto record = BackupDestinationRecord::make(drive.path().native(), probe);
    if (!record || !settings.save(*record)) throw std::runtime_error("no destination");
  }

  void addBackup(double completedAt) {
    BackupManifest manifest = testing::sampleManifest();
    // A fresh identifier keeps the folder names apart, and the same one goes into both the
    // manifest and the folder name.
    manifest.id = Uuid::unique().toString();
    manifest.completedAt = completedAt;
    const std::string name = "Quarvel-Backup-" + manifest.id;
    drive.folder(name, 0700);
    drive.file(name + "/MANIFEST.json", *manifest.encode(), 0600);
  }

  RetentionDrive(const RetentionDrive&) = delete;

  // Whether a call started a check; if so, waits until it ends.
  bool checks(const BackupSettings& with, system_clock::time_point now) {
    monitor.check(with, now);
    if (!monitor.busy()) return false;
    EXPECT_TRUE(waitFor([&] { return !monitor.busy(); }));
    return true;
  }

  system_clock::time_point t0 = system_clock::now();
  testing::TemporaryFolder drive;
  BackupVolume volume{"VOLUME-B", "PARTITION-B", "sdb", true};
  // Guards the volume and the failure, which the probe reads on the check's thread while a test
  // may change them.
  std::mutex answerLock;
  std::optional<BackupVolumeFailure> failure;
  testing::ProbeGate gate;
  std::atomic<int> probed = 0;
  // The gate comes before the counter, so a probe held there has not been counted yet.
  BackupVolumeProbe probe = [this](std::string_view) {
    gate.pass();
    ++probed;
    std::lock_guard lock(answerLock);
    if (failure) return std::expected<BackupVolume, BackupVolumeFailure>(std::unexpected(*failure));
    return std::expected<BackupVolume, BackupVolumeFailure>(volume);
  };
  BackupSettings settings{std::make_shared<InMemoryPreferenceStore>()};
  // Settings with no destination saved, for the case where there is nothing to check.
  BackupSettings unset{std::make_shared<InMemoryPreferenceStore>()};
  // Declared last and so destroyed first, before the gate, lock and answers that its probe uses.
  BackupRetentionMonitor monitor{probe};
};

class BackupRetentionMonitorTest : public ::testing::Test, public RetentionDrive {};

TEST_F(BackupRetentionMonitorTest, TheFirstCheckCountsTheExpiredBackups) {
  std::vector<int> published;
  QObject::connect(&monitor, &BackupRetentionMonitor::expiredCountChanged,
                   [&](int count) { published.push_back(count); });
  EXPECT_EQ(monitor.expiredCount(), 0);
  EXPECT_EQ(monitor.lastCheck(), std::nullopt);
  ASSERT_TRUE(checks(settings, t0));
  EXPECT_EQ(probed, 2);  // the record's making, then the check
  EXPECT_EQ(monitor.expiredCount(), 2);
  // One signal carrying the final count: the earlier zero is not announced.
  EXPECT_EQ(published, std::vector{2});
  EXPECT_EQ(monitor.lastCheck(), t0);
}

TEST_F(BackupRetentionMonitorTest, AWholeRetiredBackupCountsAgainOnceRenamedBack) {
  // An expired backup whose retirement a crash stopped before any deletion.
  BackupManifest manifest = testing::sampleManifest();
  manifest.id = Uuid::unique().toString();
  // Older than the retention allows, like the fixture's first two, so it adds one to the count
  // once it is recognised: 2 + 1 = 3.
  manifest.completedAt = 150'000'000;
  manifest.entries = {
      {"a.txt", "file", 3, 0600, 1700000001, 0, testing::abcDigest, {}, std::nullopt}};
  const std::string retired = ".Quarvel-Backup-retired-" + Uuid::unique().toString();
  drive.folder(retired + "/contents", 0700);
  ::chmod((drive / retired).c_str(), 0700);
  drive.file(retired + "/contents/a.txt", "abc", 0600);
  drive.file(retired + "/MANIFEST.json", *manifest.encode(), 0600);

  ASSERT_TRUE(checks(settings, t0));
  EXPECT_EQ(monitor.expiredCount(), 3);
  // The check changes the drive as well: the folder gets back the name built from its manifest's
  // identifier, and the retired name is gone.
  EXPECT_TRUE(testing::pathExists(drive / ("Quarvel-Backup-" + manifest.id)));
  EXPECT_FALSE(testing::pathExists(drive / retired));
}

TEST_F(BackupRetentionMonitorTest, ItChecksAtMostOnceAnHourUnlessTheClockWentBack) {
  const struct {
    const char* name;
    system_clock::duration after;
    bool checks;
  } cases[] = {
      {"at the same moment", 0s, false},      {"a second short of an hour", 3599s, false},
      {"exactly an hour later", 3600s, true}, {"a day later", 24h, true},
      {"a second earlier", -1s, true},
  };
  for (const auto& item : cases) {
    // A new monitor for each case, so that its last check is t0 and not a time left by the case
    // before.
    BackupRetentionMonitor fresh(probe);
    fresh.check(settings, t0);
    ASSERT_TRUE(waitFor([&] { return !fresh.busy(); })) << item.name;
    // The counter is shared by all the cases, so the difference is compared and not the total.
    const int before = probed;
    fresh.check(settings, t0 + item.after);
    EXPECT_EQ(fresh.busy(), item.checks) << item.name;
    ASSERT_TRUE(waitFor([&] { return !fresh.busy(); })) << item.name;
    EXPECT_EQ(probed - before, item.checks ? 1 : 0) << item.name;
    // A skipped call must leave the time alone. If the call at 3599 s moved it, frequent calls
    // could put off the next check for ever.
    EXPECT_EQ(fresh.lastCheck(), item.checks ? t0 + item.after : t0) << item.name;
    EXPECT_EQ(fresh.expiredCount(), 2) << item.name;
  }
}

TEST_F(BackupRetentionMonitorTest, ACallWhileACheckRunsIsIgnored) {
  gate.close();
  monitor.check(settings, t0);
  ASSERT_TRUE(monitor.busy());
  // These times would start a check on an idle monitor, being two hours later or earlier than t0.
  // Even the call without a destination is dropped, so the running check's count of 2 stands at
  // the end.
  monitor.check(settings, t0 + 2h);
  monitor.check(settings, t0 - 2h);
  monitor.check(unset, t0 + 2h);
  EXPECT_EQ(monitor.expiredCount(), 0);
  // The time is set when a check starts, not when it ends.
  EXPECT_EQ(monitor.lastCheck(), t0);
  gate.open();
  ASSERT_TRUE(waitFor([&] { return !monitor.busy(); }));
  EXPECT_EQ(probed, 2);  // the record's making, then the one check
  EXPECT_EQ(monitor.expiredCount(), 2);
}

TEST_F(BackupRetentionMonitorTest, WithoutADestinationTheCountIsZeroAtOnceEveryTime) {
  ASSERT_TRUE(checks(settings, t0));
  ASSERT_EQ(monitor.expiredCount(), 2);
  for (int call = 0; call < 2; ++call) {
    // An hour has passed, so a check would be due, but without a destination the count drops to 0
    // at once and the time stays t0. That is why the same t0 + 1h still starts a check afterwards.
    monitor.check(unset, t0 + 1h);
    EXPECT_FALSE(monitor.busy());
    EXPECT_EQ(monitor.expiredCount(), 0);
    EXPECT_EQ(monitor.lastCheck(), t0);
  }
  // The hour still counts from the last check that started.
  EXPECT_TRUE(checks(settings, t0 + 1h));
  EXPECT_EQ(monitor.expiredCount(), 2);
}

TEST_F(BackupRetentionMonitorTest, ADestinationThatDoesNotResolveCountsZero) {
  const struct {
    const char* name;
    std::function<void(RetentionDrive&)> change;
  } cases[] = {
      {"another volume", [](auto& test) { test.volume.volume = "VOLUME-C"; }},
      {"a drive the probe refuses",
       [](auto& test) { test.failure = BackupVolumeFailure(BackupError::volume); }},
      {"the folder gone",
       [](auto& test) {
         const testing::UnguardedScope change("the case's removal of the drive's folder");
         std::filesystem::remove_all(test.drive.path());
       }},
  };
  for (const auto& item : cases) {
    // Each case damages its drive or its answers, so it gets a fixture of its own. It first counts
    // 2, which shows that the later zero replaces an earlier count.
    auto test = std::make_unique<RetentionDrive>();
    ASSERT_TRUE(test->checks(test->settings, test->t0)) << item.name;
    ASSERT_EQ(test->monitor.expiredCount(), 2) << item.name;
    {
      // Held during the change, because the probe reads these values under the same lock.
      std::lock_guard lock(test->answerLock);
      item.change(*test);
    }
    // The check still starts, an hour after the first; it is the destination that fails to
    // resolve. In the first case the saved record names VOLUME-B while the probe now answers
    // VOLUME-C.
    EXPECT_TRUE(test->checks(test->settings, test->t0 + 1h)) << item.name;
    EXPECT_EQ(test->monitor.expiredCount(), 0) << item.name;
  }
}

}  // namespace
}  // namespace quarvel
