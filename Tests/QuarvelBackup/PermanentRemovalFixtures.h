#pragma once

// A reviewed personal folder, a backup drive told apart from it by a fake
// drive probe, the saved record of that drive as the preferences make it,
// and readers of what a deletion left behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "BackupRestoreFixtures.h"
#include "QuarvelBackup/PermanentRemoval.h"
#include "QuarvelTrash/TrashMoveFixtures.h"
#include "Support/UnguardedScope.h"

namespace quarvel {

inline void PrintTo(const TrashMoveOutcome& outcome, std::ostream* out) {
  *out << outcome.name << (outcome.moved ? " deleted" : " not deleted");
  if (outcome.recoveryURL) *out << " in " << *outcome.recoveryURL;
}

namespace testing {

// What a tree holds, by path relative to `path` ("" for the entry itself),
// modes aside, since a backup keeps its own: "dir", "file:" and the bytes,
// "link:" and the target. Links are never followed.
inline std::map<std::string, std::string> treeOf(const std::string& path) {
  namespace fs = std::filesystem;
  const UnguardedScope check("test check");
  const auto describe = [](const fs::path& entry) -> std::string {
    const auto status = fs::symlink_status(entry);
    if (fs::is_symlink(status)) return "link:" + fs::read_symlink(entry).native();
    if (fs::is_directory(status)) return "dir";
    return "file:" + readWhole(entry);
  };
  std::map<std::string, std::string> tree{{"", describe(path)}};
  if (tree[""] == "dir") {
    for (const auto& entry : fs::recursive_directory_iterator(path)) {
      tree[entry.path().lexically_relative(path).native()] = describe(entry.path());
    }
  }
  return tree;
}

// The step hook that runs `action` the `occurrence`-th time `step` is reached.
inline PermanentRemoval::StepHook onStep(std::string step, int occurrence,
                                         std::function<void()> action) {
  auto seen = std::make_shared<int>(0);
  return [=](std::string_view reached) {
    if (reached == step && ++*seen == occurrence) action();
  };
}

class PermanentRemovalTest : public BackupRestoreTest {
 protected:
  PermanentRemovalTest() {
    const UnguardedScope fixture("test fixture");
    outsideTarget = (elsewhere / "target.txt").native();
    writeFile(outsideTarget, "outside");
    remember();
  }

  // The drive's record as the preferences panel makes it.
  void remember() {
    auto made = BackupDestinationRecord::make(drive, probe);
    if (!made) throw std::runtime_error("the drive's record cannot be made");
    record = std::move(*made);
  }

  // Empties Documents and the drive and gives the probe its first drives.
  void startAfresh() {
    // A drive that a case took away comes back first.
    if (!testing::exists(drive) && testing::exists(drive + "-fuera")) {
      std::filesystem::rename(drive + "-fuera", drive);
    }
    for (const auto& name : namesIn(documents())) {
      std::filesystem::remove_all(documents() + "/" + name);
    }
    for (const auto& name : namesIn(drive)) std::filesystem::remove_all(drive + "/" + name);
    std::filesystem::remove_all(moves());
    sourceVolume = {"VOLUME-A", "PARTITION-A", "disk0", false};
    volumes = {{drive, destinationVolume}};
    stop = std::make_unique<BackupCancellation>();
    remember();
  }

  // A/b/c.txt, A/d and the link A/l to a file outside, and nota.txt.
  void makeFolderA() {
    home.file("Documents/A/b/c.txt", "ce", 0600);
    home.file("Documents/A/d", "de", 0600);
    home.link(outsideTarget, "Documents/A/l");
    home.file("Documents/nota.txt", "nota", 0600);
    plan = review({"A"}, {"nota.txt"}, {.includeProjectItems = true});
  }

  std::expected<PermanentRemovalResult, BackupCause> removeVerified(
      const PermanentRemoval::StepHook& hook = {},
      const FileSafetyCalls& calls = FileSafetyCalls::system()) {
    return PermanentRemoval::removeVerified(plan, record, backup, *stop, moves(), probe, hook,
                                            calls, environment);
  }

  std::expected<PermanentRemovalResult, BackupOperationError> execute(
      const PermanentRemoval::StepHook& hook = {},
      const FileSafetyCalls& calls = FileSafetyCalls::system()) {
    return PermanentRemoval::execute(plan, record, 90, *stop, moves(), probe, hook, calls,
                                     environment);
  }

  // The one staging folder in Documents; empty when there is none.
  std::string stagingFolder() const {
    const auto found = stagingFoldersIn(documents());
    if (found.size() > 1) throw std::runtime_error("more than one staging folder");
    return found.empty() ? std::string() : found.front();
  }

  // The whole-backup check of the backup folder at `path`.
  static bool passesWholeCheck(const std::string& path) {
    const auto loaded = BackupEngine::load(path);
    if (!loaded) return false;
    const BackupCancellation never;
    return BackupRetirement::check(path, *loaded, never).has_value();
  }

  std::string outsideTarget;
  BackupDestinationRecord record;
  // The stop flag of the deletion runs, made anew with each fresh start.
  std::unique_ptr<BackupCancellation> stop = std::make_unique<BackupCancellation>();
};

}  // namespace testing
}  // namespace quarvel
