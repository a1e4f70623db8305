#pragma once

// A personal review of a Documents folder in a test home, a backup drive in
// another test folder, and a fake drive probe that tells them apart.

#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "BackupPrinting.h"
#include "QuarvelBackup/BackupEngine.h"
#include "QuarvelTrash/TrashDemoEngine.h"
#include "QuarvelTrash/TrashFixtures.h"
#include "QuarvelTrash/TrashTestPrinting.h"
#include "Support/TemporaryFolder.h"
#include "Support/UnguardedScope.h"

namespace quarvel {

inline void PrintTo(const BackupCause& cause, std::ostream* out) {
  *out << domainOf(cause) << "." << caseOf(cause);
}

inline void PrintTo(const BackupOperationError& error, std::ostream* out) {
  PrintTo(causeOf(error), out);
  if (const auto location = locationOf(error)) *out << " at " << *location;
}

namespace testing {

// A bare cause, as creation returns it before anything is written.
inline BackupOperationError bare(BackupCause cause) {
  return BackupOperationError(std::move(cause));
}

class BackupCreationTest : public ::testing::Test {
 protected:
  BackupCreationTest() {
    const UnguardedScope fixture("test fixture");
    home.folder("Documents", 0700);
    scope = *TrashDemoScope::selection(documents(), {.directCleanupEnabled = true}, context);
    drive = elsewhere.folder("drive", 0700).native();
    volumes[drive] = destinationVolume;
  }

  std::string documents() const { return home.path().native() + "/Documents"; }
  // The move journal, in the home's data folder as the app keeps it.
  std::string moves() const { return home.path().native() + "/.local/share/Quarvel/Moves"; }
  std::string original(const std::string& relative) const { return documents() + "/" + relative; }

  // The review of picked folders and files, each of which must be ready.
  TrashReviewPlan review(const std::vector<std::string>& folders,
                         const std::vector<std::string>& files,
                         const TrashAdvancedOptions& options = {}) const {
    const UnguardedScope fixture("test fixture");
    std::vector<FolderSize> folderRows;
    for (const auto& name : folders) folderRows.push_back({name, 0, identityOf(original(name))});
    std::vector<ImmediateFile> fileRows;
    for (const auto& name : files) fileRows.push_back({name, 0, identityOf(original(name))});
    auto plan = TrashDemoEngine::reviewSelection(scope, identityOf(documents()), folderRows,
                                                 fileRows, options, environment);
    if (!plan || !plan->blocked.empty()) throw std::runtime_error("the review blocked an entry");
    return std::move(*plan);
  }

  std::expected<BackupResult, BackupOperationError> create(
      const TrashReviewPlan& plan, std::int64_t retentionDays = 90,
      const BackupEngine::StepHook& hook = {},
      const FileSafetyCalls& calls = FileSafetyCalls::system()) {
    return BackupEngine::create(
        plan, drive, cancellation, retentionDays, probe,
        [this](std::int64_t done, std::int64_t total) { progress.emplace_back(done, total); }, hook,
        calls, environment);
  }

  // Every item of the plan still has its reviewed tree.
  void expectOriginalsUnchanged(const TrashReviewPlan& plan) const {
    for (const TrashReviewItem& item : plan.items) {
      const auto fresh =
          item.isDirectory
              ? TrashDemoEngine::snapshot(documents(), item.name, plan.options, context)
              : TrashDemoEngine::snapshotFile(documents(), item.name, plan.options, context);
      ASSERT_TRUE(fresh) << item.name;
      EXPECT_EQ(fresh->tree, item.tree) << item.name;
    }
  }

  // Whatever is not listed lies on the source's drive.
  BackupVolume sourceVolume{"VOLUME-A", "PARTITION-A", "disk0", false};
  BackupVolume destinationVolume{"VOLUME-B", "PARTITION-B", "disk0", false};
  std::map<std::string, BackupVolume> volumes;
  std::vector<std::string> probed;
  BackupVolumeProbe probe = [this](std::string_view folder) {
    probed.emplace_back(folder);
    const auto found = volumes.find(std::string(folder));
    return std::expected<BackupVolume, BackupVolumeFailure>(found == volumes.end() ? sourceVolume
                                                                                   : found->second);
  };

  TemporaryFolder home;
  TemporaryFolder elsewhere;
  LocationContext context = contextFor(home.path());
  TrashDemoScope scope;
  std::string drive;
  BackupCancellation cancellation;
  // The snapshots' clock stands still: a review of a few thousand entries
  // must not run out of time on a busy machine.
  TrashReviewEnvironment environment{
      .clock = [] { return std::chrono::steady_clock::time_point(); }};
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
};

}  // namespace testing
}  // namespace quarvel
