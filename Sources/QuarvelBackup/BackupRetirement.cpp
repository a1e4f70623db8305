#include "QuarvelBackup/BackupRetirement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "QuarvelBackup/BackupPaths.h"
#include "QuarvelCore/Uuid.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/FolderBeneath.h"
#include "QuarvelSystem/PathText.h"

// Deleting a backup folder, the one step of the backup engine that cannot be
// undone: only while the folder is, item by item, the approved backup, and
// only after it was set aside under a hidden name that nothing takes for a
// backup any more.

namespace quarvel {
namespace {

using Failed = std::unexpected<BackupCause>;

std::expected<void, BackupCause> sameKeys(const BackupRetirement::Inventory& inventory,
                                          const std::set<std::string>& expected) {
  if (inventory.size() != expected.size() ||
      !std::ranges::equal(inventory, expected, {},
                          [](const auto& item) -> const std::string& { return item.first; })) {
    return Failed(BackupError::changed);
  }
  return {};
}

class Removal {
 public:
  Removal(std::string_view backup, const BackupManifest& manifest,
          const BackupCancellation& cancellation, const BackupRetirement::Step& beforeRemoval,
          const BackupEngine::StepHook& hook, const FileSafetyCalls& calls)
      : backup_(withoutTrailingSlashes(std::string(backup))),
        manifest_(manifest),
        cancellation_(cancellation),
        beforeRemoval_(beforeRemoval),
        hook_(hook),
        calls_(calls),
        location_(backup_) {}

  std::expected<void, BackupFailure> run() {
    if (auto removed = remove(); !removed) {
      return std::unexpected(BackupFailure{std::move(removed.error()), location_});
    }
    return {};
  }

 private:
  void step(std::string_view name) const {
    if (hook_) hook_(name);
  }

  std::expected<void, BackupCause> remove() {
    if (auto running = cancellation_.check(); !running) return Failed(running.error());
    auto checked = BackupRetirement::check(backup_, manifest_, cancellation_, calls_);
    if (!checked) return Failed(checked.error());
    const int destination = checked->destination.get();
    const int folder = checked->folder.get();
    const BackupRetirement::Inventory& first = checked->inventory;
    // Held until the end, so that a listing of the drive meanwhile tells
    // this running retirement from one a crash interrupted. The lock goes
    // with the descriptor, when the retirement ends in any way.
    if (::flock(folder, LOCK_EX | LOCK_NB) != 0) return Failed(BackupError::changed);
    step("retire-locked");

    const std::string retired =
        std::string(BackupManifest::retiredPrefix) + Uuid::unique().toString();
    if (::renameat2(destination, lastOf(backup_).c_str(), destination, retired.c_str(),
                    RENAME_NOREPLACE) != 0) {
      return Failed(BackupError::changed);
    }
    // From here on the backup is found only under its retired name.
    location_ = childPath(parentOf(backup_), retired);
    step("retire-renamed");

    auto retirement = removeRenamed(destination, folder, retired, first);
    // Until its first item is gone the folder is the whole backup: it takes
    // its own name again, whatever stopped the retirement.
    if (!retirement && !removedAny_) {
      restoreName(destination, retired, first.at("").identity);
    }
    return retirement;
  }

  // Steps after the rename: the retired name still holds the folder of the
  // first inventory, nothing in it changed, `beforeRemoval` passes; then the
  // deletion, deepest first, and the flush of the destination.
  std::expected<void, BackupCause> removeRenamed(int destination, int folder,
                                                 const std::string& retired,
                                                 const BackupRetirement::Inventory& first) {
    const auto renamed = TrashTreeStamp::at(destination, retired);
    if (!renamed || renamed->identity != first.at("").identity) {
      return Failed(BackupError::changed);
    }
    auto second = BackupRetirement::inventory(folder);
    if (!second) return Failed(second.error());
    if (auto same = sameKeys(*second, BackupRetirement::expectedPaths(manifest_)); !same) {
      return same;
    }
    // The folder itself took a new status-change time with its new name; it
    // was compared by identity above.
    for (const auto& [path, stamp] : first) {
      if (!path.empty() && second->at(path) != stamp) return Failed(BackupError::changed);
    }
    step("retire-checked");
    if (beforeRemoval_) {
      if (auto ready = beforeRemoval_(); !ready) return ready;
    }

    std::vector<std::string> paths;
    paths.reserve(second->size());
    for (const auto& entry : *second) {
      if (!entry.first.empty()) paths.push_back(entry.first);
    }
    for (const std::string& path : BackupRetirement::deepestFirst(std::move(paths))) {
      if (auto removed = removeItem(folder, path, second->at(path)); !removed) return removed;
      removedAny_ = true;
    }

    if (::unlinkat(destination, retired.c_str(), AT_REMOVEDIR) != 0 ||
        calls_.fsync(destination) != 0) {
      return Failed(BackupError::io);
    }
    return {};
  }

  // The folder, whole since nothing of it was deleted, goes back to its own
  // name, so that the retained backup is one the app still lists, verifies
  // and restores. Only while the retired name still holds it, never over
  // another entry, and durably; otherwise the retired folder stays the
  // location (and the expiry scan's recovery, or a restore given it, takes
  // it from there). Steps for tests: "retire-restoring" before the rename
  // back, "retire-restored" before its flush.
  void restoreName(int destination, const std::string& retired, const FileIdentity& identity) {
    step("retire-restoring");
    const auto renamed = TrashTreeStamp::at(destination, retired);
    if (!renamed || renamed->identity != identity) return;
    if (::renameat2(destination, retired.c_str(), destination, lastOf(backup_).c_str(),
                    RENAME_NOREPLACE) != 0) {
      return;
    }
    location_ = backup_;
    step("retire-restored");
    calls_.fsync(destination);
  }

  // One item, deepest first, reached through the backup folder's own
  // descriptor and removed only while it is still the item inventoried.
  std::expected<void, BackupCause> removeItem(int folder, const std::string& path,
                                              const TrashTreeStamp& stamp) {
    step("retire-deleting");
    if (auto running = cancellation_.check(); !running) return Failed(running.error());
    return BackupRetirement::removeInventoried(folder, path, stamp);
  }

  std::string backup_;
  const BackupManifest& manifest_;
  const BackupCancellation& cancellation_;
  const BackupRetirement::Step& beforeRemoval_;
  const BackupEngine::StepHook& hook_;
  const FileSafetyCalls& calls_;
  std::string location_;
  bool removedAny_ = false;  // the first item is gone: the folder is no longer whole
};

}  // namespace

std::set<std::string> BackupRetirement::expectedPaths(const BackupManifest& manifest) {
  std::set<std::string> paths{"", std::string(BackupManifest::fileName),
                              std::string(BackupManifest::contentsName)};
  const std::string prefix = std::string(BackupManifest::contentsName) + "/";
  for (const BackupEntry& entry : manifest.entries) paths.insert(prefix + entry.path);
  return paths;
}

std::expected<BackupRetirement::CheckedBackup, BackupCause> BackupRetirement::check(
    std::string_view backup, const BackupManifest& manifest, const BackupCancellation& cancellation,
    const FileSafetyCalls& calls) {
  const std::string path = withoutTrailingSlashes(std::string(backup));
  const auto loaded = BackupEngine::load(path, calls);
  if (!loaded) return Failed(causeOfLoad(loaded.error()));
  if (*loaded != manifest) return Failed(BackupError::changed);

  CheckedBackup checked;
  auto destination = BackupEngine::directory(parentOf(path), calls);
  if (!destination) return Failed(destination.error());
  checked.destination = std::move(*destination);
  auto folder = BackupEngine::directory(path, calls);
  if (!folder) return Failed(folder.error());
  checked.folder = std::move(*folder);

  auto inventory = BackupRetirement::inventory(checked.folder.get());
  if (!inventory) return Failed(inventory.error());
  if (auto same = sameKeys(*inventory, expectedPaths(manifest)); !same) return Failed(same.error());
  checked.inventory = std::move(*inventory);

  auto contents = openDirectoryAt(checked.folder.get(), BackupManifest::contentsName);
  if (!contents) return Failed(BackupError::changed);
  checked.contents = std::move(*contents);
  if (auto verified = verify(manifest.entries, checked.contents.get(), {}, cancellation, calls);
      !verified) {
    return Failed(verified.error());
  }
  return checked;
}

std::expected<void, BackupFailure> BackupRetirement::removeApproved(
    std::string_view backup, const BackupManifest& manifest, const BackupCancellation& cancellation,
    const Step& beforeRemoval, const BackupEngine::StepHook& hook, const FileSafetyCalls& calls) {
  return Removal(backup, manifest, cancellation, beforeRemoval, hook, calls).run();
}

BackupResult BackupRetirement::finish(BackupResult result, std::string_view backup,
                                      const BackupManifest& manifest,
                                      const BackupCancellation& cancellation,
                                      const BackupEngine::StepHook& hook,
                                      const FileSafetyCalls& calls) {
  const auto restored = BackupEngine::directory(result.url, calls);
  if (!restored) {
    result.retainedBackup = std::string(backup);
    return result;
  }
  const auto verifyRestored = [&] {
    return verify(manifest.entries, restored->get(), result.recoveredNames, cancellation, calls);
  };
  if (!verifyRestored()) {
    result.retainedBackup = std::string(backup);
    return result;
  }
  // The restored copy is checked once more after the backup was set aside,
  // right before the first of its items is deleted.
  const auto removed = removeApproved(backup, manifest, cancellation, verifyRestored, hook, calls);
  if (!removed) {
    result.retainedBackup = removed.error().location;
    return result;
  }
  result.backupRetired = true;
  return result;
}

std::expected<void, BackupCause> BackupRetirement::removeInventoried(int folder,
                                                                     const std::string& path,
                                                                     const TrashTreeStamp& stamp) {
  const auto slash = path.rfind('/');
  FileDescriptor parent(
      slash == std::string::npos
          ? ::fcntl(folder, F_DUPFD_CLOEXEC, 0)
          : openFolderBeneath(folder, path.substr(0, slash)).value_or(FileDescriptor()).release());
  if (!parent) return Failed(BackupError::changed);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto now = TrashTreeStamp::at(parent.get(), name);
  if (!now || now->identity != stamp.identity) return Failed(BackupError::changed);
  if (now->isDirectory()) {
    if (::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR) != 0) return Failed(BackupError::io);
    return {};
  }
  if (*now != stamp) return Failed(BackupError::changed);
  if (::unlinkat(parent.get(), name.c_str(), 0) != 0) return Failed(BackupError::io);
  return {};
}

std::vector<std::string> BackupRetirement::deepestFirst(std::vector<std::string> paths) {
  std::vector<std::pair<std::size_t, std::string>> counted;
  counted.reserve(paths.size());
  for (auto& path : paths) counted.emplace_back(pathPieces(path).size(), std::move(path));
  std::ranges::stable_sort(counted, std::greater<>(), &std::pair<std::size_t, std::string>::first);
  for (std::size_t index = 0; index < counted.size(); ++index) {
    paths[index] = std::move(counted[index].second);
  }
  return paths;
}

}  // namespace quarvel
