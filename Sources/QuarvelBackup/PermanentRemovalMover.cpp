#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "QuarvelBackup/BackupEngine.h"
#include "QuarvelBackup/BackupRetirement.h"
#include "QuarvelBackup/PermanentRemoval.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/FolderBeneath.h"
#include "QuarvelTrash/TrashTreeStamp.h"

// The deleting mover: the one place where a person's item is deleted
// outright. It runs inside the careful capture, on the item already moved
// into the capture's private staging folder, and deletes nothing before the
// backup and the staged original have both been proven equal to the
// manifest once more.

namespace quarvel {
namespace {

using Failed = std::unexpected<BackupCause>;

// The staged item's own entry is still the reviewed one. Its rename into the
// staging folder gave it a new status-change time, and a folder's own size
// and modification time are not part of what was backed up.
bool sameItself(const TrashTreeStamp& reviewed, const TrashTreeStamp& now, bool isDirectory) {
  if (reviewed.identity != now.identity || reviewed.mode != now.mode ||
      reviewed.flags != now.flags) {
    return false;
  }
  return isDirectory ||
         (reviewed.bytes == now.bytes && reviewed.modifiedSeconds == now.modifiedSeconds &&
          reviewed.modifiedNanos == now.modifiedNanos);
}

// Everything below a staged folder is exactly what was reviewed, and so
// what the backup holds: an entry added since the capture's last look would
// otherwise be deleted without a copy. Link targets are not read by an
// inventory and are compared by the verification instead.
bool sameBelow(const std::map<std::string, TrashTreeStamp>& reviewed,
               const BackupRetirement::Inventory& inventory) {
  if (reviewed.size() != inventory.size()) return false;
  for (const auto& [path, stamp] : reviewed) {
    const auto found = inventory.find(path);
    if (found == inventory.end()) return false;
    if (path.empty()) continue;
    if (!found->second.sameApartFromLinkTarget(stamp)) return false;
  }
  return true;
}

class Deletion {
 public:
  Deletion(const PermanentRemoval::DeletingMover& held, std::string_view stagedItem)
      : held_(held), stagedItem_(stagedItem) {}

  std::expected<void, BackupCause> run() {
    if (auto proven = proveBackup(); !proven) return proven;

    const auto slash = stagedItem_.rfind('/');
    if (slash == std::string::npos || slash == 0) return Failed(BackupError::changed);
    const std::string name = stagedItem_.substr(slash + 1);
    if (name != held_.item.name) return Failed(BackupError::changed);
    auto staging = BackupEngine::directory(stagedItem_.substr(0, slash), held_.calls);
    if (!staging) return Failed(staging.error());
    staging_ = std::move(*staging);

    const auto reviewed = held_.item.tree.find("");
    if (reviewed == held_.item.tree.end()) return Failed(BackupError::changed);
    if (held_.item.isDirectory) {
      if (auto removed = removeFolder(name, reviewed->second); !removed) return removed;
    } else {
      if (auto verified = verifyStaged(); !verified) return verified;
      step();
      const auto now = TrashTreeStamp::at(staging_.get(), name);
      if (!now || !sameItself(reviewed->second, *now, false)) return Failed(BackupError::changed);
      if (::unlinkat(staging_.get(), name.c_str(), 0) != 0) return Failed(BackupError::io);
    }
    if (held_.calls.fsync(staging_.get()) != 0) return Failed(BackupError::io);
    return {};
  }

 private:
  void step() const {
    if (held_.hook) held_.hook("delete-entry");
  }

  // The destination, the manifest and "contents" are still the run's, and
  // this item's part of the backup still verifies.
  std::expected<void, BackupCause> proveBackup() {
    auto resolved = held_.destination.resolve(held_.probe, held_.calls);
    if (!resolved) return Failed(std::move(resolved.error()));
    if (*resolved != held_.destinationPath) return Failed(BackupError::destination);

    const auto loaded = BackupEngine::load(held_.backup, held_.calls);
    if (!loaded) return Failed(causeOfLoad(loaded.error()));
    if (*loaded != held_.manifest) return Failed(BackupError::changed);

    auto contents = BackupEngine::directory(
        held_.backup + "/" + std::string(BackupManifest::contentsName), held_.calls);
    if (!contents) return Failed(contents.error());
    contents_ = std::move(*contents);
    const auto now = statOf(contents_.get());
    const auto then = statOf(held_.contents);
    if (!now || !then || now->st_dev != then->st_dev || now->st_ino != then->st_ino) {
      return Failed(BackupError::changed);
    }
    return BackupRetirement::verify(held_.entries, contents_.get(), {}, held_.cancellation,
                                    held_.calls);
  }

  // The staged original holds what the backup holds: the entries' paths
  // begin with the item's name, which is its name in the staging folder.
  std::expected<void, BackupCause> verifyStaged() const {
    return BackupRetirement::verify(held_.entries, staging_.get(), {}, held_.cancellation,
                                    held_.calls);
  }

  // A staged folder, deepest entry first, then the folder itself.
  std::expected<void, BackupCause> removeFolder(const std::string& name,
                                                const TrashTreeStamp& reviewed) {
    auto opened = openDirectoryAt(staging_.get(), name);
    if (!opened) return Failed(BackupError::changed);
    const FileDescriptor item = std::move(*opened);
    const auto itself = TrashTreeStamp::ofOpen(item.get());
    if (!itself || !sameItself(reviewed, *itself, true)) return Failed(BackupError::changed);
    auto inventory = BackupRetirement::inventory(item.get());
    if (!inventory) return Failed(inventory.error());
    if (auto verified = verifyStaged(); !verified) return verified;
    if (!sameBelow(held_.item.tree, *inventory)) return Failed(BackupError::changed);

    std::vector<std::string> paths;
    paths.reserve(inventory->size());
    for (const auto& entry : *inventory) {
      if (!entry.first.empty()) paths.push_back(entry.first);
    }
    for (const std::string& path : BackupRetirement::deepestFirst(std::move(paths))) {
      if (auto removed = removeEntry(item.get(), path, inventory->at(path)); !removed) {
        return removed;
      }
    }

    step();
    const auto now = TrashTreeStamp::at(staging_.get(), name);
    if (!now || now->identity != reviewed.identity) return Failed(BackupError::changed);
    if (::unlinkat(staging_.get(), name.c_str(), AT_REMOVEDIR) != 0) return Failed(BackupError::io);
    return {};
  }

  // One entry below the staged folder, reached through the folder's own
  // descriptor without a link and without leaving its mount, and removed
  // only while it is still the entry inventoried: a link as a link, a
  // folder only once it is empty.
  std::expected<void, BackupCause> removeEntry(int item, const std::string& path,
                                               const TrashTreeStamp& stamp) const {
    if (held_.cancellation.stopped()) return Failed(BackupError::cancelled);
    step();
    return BackupRetirement::removeInventoried(item, path, stamp);
  }

  const PermanentRemoval::DeletingMover& held_;
  std::string stagedItem_;
  FileDescriptor contents_;
  FileDescriptor staging_;
};

}  // namespace

std::expected<void, BackupCause> PermanentRemoval::deleteCaptured(const DeletingMover& mover,
                                                                  std::string_view stagedItem) {
  return Deletion(mover, stagedItem).run();
}

}  // namespace quarvel
