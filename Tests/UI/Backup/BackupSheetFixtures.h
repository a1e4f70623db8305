#pragma once

// A backup drive in a temporary folder for the backup panel and the
// expired-backups sheet: a fake drive probe the test can hold, fail or refuse
// with, settings in memory, and backups written as creation leaves them.

#include <QCoreApplication>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "QuarvelBackup/BackupDestinationRecord.h"
#include "QuarvelBackup/ManifestFixtures.h"
#include "QuarvelCore/InMemoryPreferenceStore.h"
#include "QuarvelCore/Uuid.h"
#include "Support/HangDeadline.h"
#include "Support/ProbeGate.h"
#include "Support/TemporaryFolder.h"
#include "UI/Backup/BackupSettingsObject.h"
#include "UI/Backup/BackupSheetServices.h"

namespace quarvel::testing {

inline constexpr auto day = std::chrono::hours(24);

struct BackupDriveFixture {
  using Clock = std::chrono::system_clock;

  BackupDriveFixture() = default;
  BackupDriveFixture(const BackupDriveFixture&) = delete;
  ~BackupDriveFixture() { gate.open(); }

  // A backup folder as creation publishes it. With `removable` its contents
  // hold exactly its one file, so that retirement can prove it and delete
  // it; otherwise only its manifest is there.
  std::string addBackup(Clock::time_point completed, std::int64_t retentionDays = 90,
                        bool removable = false,
                        const std::string& source = "/home/ana/Documentos") {
    BackupManifest manifest = sampleManifest();
    manifest.id = Uuid::unique().toString();
    manifest.completedAt = BackupManifest::referenceSeconds(completed);
    manifest.retentionDays = retentionDays;
    manifest.source = source;
    const std::string name = "Quarvel-Backup-" + manifest.id;
    drive.folder(name, 0700);
    if (removable) {
      manifest.entries = {
          {"a.txt", "file", 3, 0600, 1700000001, 0, abcDigest, {}, std::nullopt},
      };
      drive.folder(name + "/contents", 0700);
      drive.file(name + "/contents/a.txt", "abc", 0600);
    }
    drive.file(name + "/MANIFEST.json", *manifest.encode(), 0600);
    return (drive / name).native();
  }

  // Saves the drive's folder as the destination, as the panel would.
  void configure() {
    const UnguardedScope setUp("the destination, saved as the panel's task saves it");
    auto record = BackupDestinationRecord::make(drive.path().native(), probe);
    if (!record || !settings.settings().save(*record)) throw std::runtime_error("no destination");
  }

  BackupSheetServices services() {
    BackupSheetServices made;
    made.chooseFolder = [this](QWidget*, bool) {
      ++pickerRuns;
      return picked;
    };
    made.probe = probe;
    made.now = [this] { return now; };
    made.sharedSettings = &settings;
    made.home = home;
    return made;
  }

  std::shared_ptr<InMemoryPreferenceStore> defaults = std::make_shared<InMemoryPreferenceStore>();
  BackupSettingsObject settings{defaults};
  TemporaryFolder drive;
  Clock::time_point now = Clock::now();
  std::optional<QString> picked;
  int pickerRuns = 0;

  // The home folder, on a drive of its own (it need not exist: only the
  // probe is asked about it).
  std::string home = "/home/ana";
  BackupVolume homeDrive{"VOLUME-A", "PARTITION-A", "sda", false};

  ProbeGate gate;
  std::mutex answerLock;
  std::optional<BackupVolumeFailure> failure;
  int probed = 0;
  BackupVolumeProbe probe = [this](std::string_view folder) {
    gate.pass();
    std::lock_guard lock(answerLock);
    ++probed;
    if (folder == home) return std::expected<BackupVolume, BackupVolumeFailure>(homeDrive);
    if (failure) return std::expected<BackupVolume, BackupVolumeFailure>(std::unexpected(*failure));
    return std::expected<BackupVolume, BackupVolumeFailure>(
        BackupVolume{"VOLUME-B", "PARTITION-B", "sdb", true});
  };

  void failWith(std::optional<BackupVolumeFailure> answer) {
    std::lock_guard lock(answerLock);
    failure = std::move(answer);
  }
  int probeCount() {
    std::lock_guard lock(answerLock);
    return probed;
  }

  static bool waitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, quarvel::testing::hangMilliseconds);
  }
};

}  // namespace quarvel::testing
