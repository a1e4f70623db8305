/*
 * Turns a reviewed trash plan into a finished backup folder at the destination.
 * BackupEngine::create builds one Creation and calls run(), which goes through prepare(), the
 * making of the working folder and write(). prepare() opens both roots and fills the identity,
 * volume, totals and id that write() relies on, so it has to come first. write() then copies the
 * items, compares source and destination again, stores the manifest, flushes and renames. copied_
 * carries the entries from the copying through the manifest to the flushing and the file count,
 * while location_ follows the folder's current path for failures and the result.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "QuarvelBackup/BackupEngine.h"
#include "QuarvelCore/Uuid.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/FolderBeneath.h"
#include "QuarvelSystem/PathText.h"
#include "QuarvelTrash/TrashDemoEngine.h"

// Backup creation. Everything up to the working folder only reads and
// checks; from then on every failure leaves the working folder as it is and
// names it, and the folder takes its final name only once every copy has
// been read back, compared and flushed.

namespace quarvel {
namespace {

using Failed = std::unexpected<BackupCause>;

// "/a//b/./c/" as its pieces a, b, c.
std::vector<std::string_view> plainPieces(std::string_view path) {
  std::vector<std::string_view> pieces = pathPieces(path);
  // Dropped so that "/a/./b" and "/a/b" give the same pieces and compare equal in withinRoot.
  std::erase(pieces, std::string_view("."));
  return pieces;
}

// The destination is the reviewed folder or lies inside it.
bool withinRoot(std::string_view destination, std::string_view root) {
  // Whole pieces are compared, not characters: "/data/x" lies inside "/data", but "/database" does
  // not. The size test comes first because std::equal reads as many pieces from the destination as
  // the root has.
  const auto inside = plainPieces(destination);
  const auto outside = plainPieces(root);
  return inside.size() >= outside.size() &&
         std::equal(outside.begin(), outside.end(), inside.begin());
}

std::string joined(std::string_view folder, std::string_view name) {
  std::string path = withoutTrailingSlashes(std::string(folder));
  // The root folder already ends in its slash: "/" and "x" give "/x", while "/mnt/disk/" and "x"
  // give "/mnt/disk/x".
  if (path != "/") path += '/';
  return path.append(name);
}

// The empty key stands for the item itself and counts 0, so it sorts before all it holds; "a"
// counts 1 and "a/b/c" counts 3.
std::size_t componentCount(std::string_view key) {
  return key.empty() ? 0 : static_cast<std::size_t>(std::ranges::count(key, '/')) + 1;
}

// Every folder before what it holds: fewer components first, then byte order.
std::vector<const std::pair<const std::string, TrashTreeStamp>*> copyOrder(
    const std::map<std::string, TrashTreeStamp>& tree) {
  // Pointers into the caller's map, so the tree must outlive the list and keep its entries
  // meanwhile.
  std::vector<const std::pair<const std::string, TrashTreeStamp>*> order;
  order.reserve(tree.size());
  for (const auto& entry : tree) order.push_back(&entry);
  // The map already yields its keys in byte order, and a stable sort keeps that order among equal
  // counts: "", "a", "a/b", "b" becomes "", "a", "b", "a/b".
  std::ranges::stable_sort(order, [](const auto* left, const auto* right) {
    return componentCount(left->first) < componentCount(right->first);
  });
  return order;
}

// The state of a single run. Everything but the destination text and the retention days is held by
// reference, so the caller's arguments must outlive the object. It is meant for one run(): the
// totals, the id and the copied entries belong to that run.
class Creation {
 public:
  Creation(const TrashReviewPlan& plan, std::string_view destination,
           const BackupCancellation& cancellation, std::int64_t retentionDays,
           const BackupVolumeProbe& probe, const BackupEngine::Progress& progress,
           const BackupEngine::StepHook& hook, const FileSafetyCalls& calls,
           const TrashReviewEnvironment& environment)
      : plan_(plan),
        destination_(destination),
        cancellation_(cancellation),
        retentionDays_(retentionDays),
        probe_(probe),
        progress_(progress),
        hook_(hook),
        calls_(calls),
        environment_(environment) {}

  std::expected<BackupResult, BackupOperationError> run() {
    if (auto prepared = prepare(); !prepared) {
      return std::unexpected(BackupOperationError(std::move(prepared.error())));
    }
    const std::string name = std::string(BackupManifest::incompletePrefix) + id_;
    // Set before the folder is made, so that a failure in write() can name it.
    location_ = joined(destination_, name);
    // The working folder is the last thing that may fail bare.
    if (::mkdirat(destinationFolder_.get(), name.c_str(), 0700) != 0) {
      return std::unexpected(BackupOperationError(BackupCause(BackupError::io)));
    }
    auto written = write(name);
    // location_ is read after write() has returned, so a failure that follows the rename names the
    // folder by its final name.
    if (!written) return std::unexpected(BackupFailure{std::move(written.error()), location_});
    return std::move(*written);
  }

 private:
  void step(std::string_view name) const {
    if (hook_) hook_(name);
  }

  std::expected<BackupVolume, BackupCause> probe(const std::string& folder) const {
    return BackupVolumePolicy::driveOf(probe_, folder, calls_);
  }

  // The scope holds and its root is still the reviewed folder.
  std::expected<FileIdentity, BackupCause> validateScope() const {
    const auto identity = plan_.scope.validate(plan_.scope.root);
    if (!identity) return Failed(identity.error());
    if (*identity != plan_.rootIdentity) return Failed(BackupError::changed);
    return *identity;
  }

  // A fresh snapshot of every item equals its reviewed one; adds up their
  // sizes and entries.
  std::expected<void, BackupCause> compareItems() {
    const LocationContext context = plan_.scope.locationContext();
    // Reset because this runs twice, in prepare() and again after the copying; without it the
    // second run would double both totals.
    bytes_ = 0;
    entryTotal_ = 0;
    for (const TrashReviewItem& item : plan_.items) {
      const auto fresh = TrashDemoEngine::snapshotAgain(plan_, item, context, environment_);
      if (!fresh) return Failed(fresh.error());
      // The whole trees are compared, so an added or missing entry counts as a change just as a
      // differing stamp does.
      if (fresh->tree != item.tree) return Failed(BackupError::changed);
      // The builtin returns true when the sum does not fit; a total that large is reported as lack
      // of space rather than wrapping around.
      if (__builtin_add_overflow(bytes_, item.logicalBytes, &bytes_)) {
        return Failed(BackupError::space);
      }
      // The size includes the item's own empty key where the tree has one, so the total matches
      // the number of copies copyItems makes.
      entryTotal_ += static_cast<std::int64_t>(item.tree.size());
    }
    return {};
  }

  // The destination is still the folder opened first, on the same drive.
  std::expected<void, BackupCause> sameDestination() const {
    // The copying goes through the open descriptor while results and failures name the path, so
    // both must still lead to the same folder.
    const auto again = probe(destination_);
    if (!again) return Failed(again.error());
    if (*again != destinationVolume_) return Failed(BackupError::changed);
    const auto same = BackupEngine::sameDirectory(destination_, destinationFolder_.get(), calls_);
    if (!same) return Failed(same.error());
    if (!*same) return Failed(BackupError::changed);
    return {};
  }

  // Everything before the working folder: checks and reads only.
  std::expected<void, BackupCause> prepare() {
    if (auto running = cancellation_.check(); !running) return Failed(running.error());
    // Both retention limits are themselves allowed; an empty plan is refused along with one that
    // has too many items.
    if (retentionDays_ < BackupEngine::shortestRetention ||
        retentionDays_ > BackupEngine::longestRetention || plan_.items.empty() ||
        plan_.items.size() > BackupEngine::mostItems) {
      return Failed(BackupError::changed);
    }
    auto identity = validateScope();
    if (!identity) return Failed(identity.error());

    const auto sourceVolume = probe(plan_.scope.root);
    if (!sourceVolume) return Failed(sourceVolume.error());
    auto destinationVolume = probe(destination_);
    if (!destinationVolume) return Failed(destinationVolume.error());
    destinationVolume_ = std::move(*destinationVolume);
    // Another volume of one container, or another internal disk, would not
    // survive what the backup is for.
    if (sourceVolume->volume == destinationVolume_.volume ||
        sourceVolume->partition == destinationVolume_.partition ||
        (!destinationVolume_.external && destinationVolume_.wholeDisk != sourceVolume->wholeDisk)) {
      return Failed(BackupError::volume);
    }

    auto source = BackupEngine::directory(plan_.scope.root, calls_);
    if (!source) return Failed(source.error());
    sourceFolder_ = std::move(*source);
    auto destination = BackupEngine::directory(destination_, calls_);
    if (!destination) return Failed(destination.error());
    destinationFolder_ = std::move(*destination);
    // A backup made in there would change the very tree it is copying.
    if (withinRoot(destination_, plan_.scope.root)) return Failed(BackupError::destination);

    // The drive was probed by path before the folder was opened; this ties the opened folder to
    // that probe.
    if (auto same = sameDestination(); !same) return same;
    // The scope was validated by path, but entries are copied from this descriptor, so it must be
    // the same folder.
    const auto rootStatus = statOf(sourceFolder_.get());
    if (!rootStatus || FileIdentity::of(*rootStatus) != *identity) {
      return Failed(BackupError::changed);
    }
    identity_ = *identity;

    // Must precede the next two checks, which use the totals it adds up.
    if (auto compared = compareItems(); !compared) return compared;
    if (entryTotal_ > static_cast<std::int64_t>(BackupManifest::mostEntries)) {
      return Failed(BackupError::unsupported);
    }
    if (auto room = BackupEngine::space(destinationFolder_.get(), bytes_, calls_); !room) {
      return Failed(room.error());
    }
    id_ = Uuid::unique().toString();
    return {};
  }

  std::expected<void, BackupCause> copyItems(int contents) {
    copied_.reserve(static_cast<std::size_t>(entryTotal_));
    for (const TrashReviewItem& item : plan_.items) {
      for (const auto* entry : copyOrder(item.tree)) {
        if (auto running = cancellation_.check(); !running) return Failed(running.error());
        // For an item "docs", the empty key gives "docs" and the key "a/b.txt" gives
        // "docs/a/b.txt".
        const std::string path = entry->first.empty() ? item.name : item.name + "/" + entry->first;
        if (!BackupEngine::valid(path)) return Failed(BackupError::invalid);
        // copyEntry opens the entry's parent below "contents", so that folder must have been
        // copied already; copyOrder sees to it.
        auto copied = BackupEngine::copyEntry(sourceFolder_.get(), contents, path, entry->second,
                                              cancellation_, calls_);
        if (!copied) return Failed(copied.error());
        copied_.push_back(std::move(*copied));
        // Reported after each finished copy: three entries give 1 of 3, 2 of 3 and 3 of 3.
        if (progress_) progress_(static_cast<std::int64_t>(copied_.size()), entryTotal_);
      }
    }
    return {};
  }

  // Each copied folder after what was made in it, deepest first, then
  // "contents" and the working folder: a published backup never loses an
  // entry to a crash.
  std::expected<void, BackupCause> flushFolders(int contents, int working) const {
    // Folders were copied before what they hold, so walking backwards reaches the deepest first:
    // "docs", "docs/a", "docs/a/b" is flushed as "docs/a/b", "docs/a", "docs".
    for (auto entry = copied_.rbegin(); entry != copied_.rend(); ++entry) {
      // copyEntry has flushed the files already. It flushed each folder too, but while that was
      // still empty, so the names added since need this second flush.
      if (entry->kind != "directory") continue;
      const auto folder = openFolderBeneath(contents, entry->path);
      if (!folder || calls_.fsync(folder->get()) != 0) return Failed(BackupError::io);
    }
    if (calls_.fsync(contents) != 0 || calls_.fsync(working) != 0) return Failed(BackupError::io);
    return {};
  }

  std::expected<BackupResult, BackupCause> write(const std::string& name) {
    auto working = openDirectoryAt(destinationFolder_.get(), name);
    if (!working) return Failed(BackupError::io);
    const std::string contentsName(BackupManifest::contentsName);
    if (::mkdirat(working->get(), contentsName.c_str(), 0700) != 0) {
      return Failed(BackupError::io);
    }
    auto contents = openDirectoryAt(working->get(), BackupManifest::contentsName);
    if (!contents) return Failed(BackupError::io);
    // Exactly 0700, whatever the umask took away.
    if (::fchmod(working->get(), 0700) != 0 || ::fchmod(contents->get(), 0700) != 0) {
      return Failed(BackupError::io);
    }
    step("backup-working");

    if (auto copied = copyItems(contents->get()); !copied) return Failed(copied.error());
    step("backup-copied");

    // copyEntry watches an entry just while copying it. Comparing whole trees again also catches
    // what changed afterwards, such as a file added to a folder already copied.
    if (auto compared = compareItems(); !compared) return Failed(compared.error());
    if (auto running = cancellation_.check(); !running) return Failed(running.error());
    const auto identity = validateScope();
    if (!identity) return Failed(identity.error());
    if (*identity != identity_) return Failed(BackupError::changed);
    if (auto same = sameDestination(); !same) return Failed(same.error());

    BackupManifest manifest;
    manifest.schema = 1;
    manifest.id = id_;
    manifest.completedAt = BackupManifest::referenceSeconds(std::chrono::system_clock::now());
    manifest.source = withoutTrailingSlashes(plan_.scope.root);
    manifest.retentionDays = retentionDays_;
    // Lent to the manifest without copying and taken back once it is stored, since flushFolders
    // and the file count still need the entries.
    manifest.entries = std::move(copied_);
    const auto encoded = manifest.encode();
    if (!encoded) return Failed(encoded.error());
    if (encoded->size() > BackupManifest::largestSize) return Failed(BackupError::unsupported);
    // Stored before flushFolders, whose last flush, of the working folder, then covers the
    // manifest's name as well.
    if (auto stored =
            BackupEngine::write(*encoded, working->get(), BackupManifest::fileName, calls_);
        !stored) {
      return Failed(stored.error());
    }
    step("backup-manifest");
    copied_ = std::move(manifest.entries);

    if (auto flushed = flushFolders(contents->get(), working->get()); !flushed) {
      return Failed(flushed.error());
    }
    const std::string finished = std::string(BackupManifest::folderPrefix) + id_;
    // Both names lie in the same folder, so the backup appears under its final name in one step.
    // RENAME_NOREPLACE makes the call fail if that name exists, instead of replacing it.
    if (::renameat2(destinationFolder_.get(), name.c_str(), destinationFolder_.get(),
                    finished.c_str(), RENAME_NOREPLACE) != 0) {
      return Failed(BackupError::io);
    }
    // From here the folder is found under its final name.
    location_ = joined(destination_, finished);
    // The rename is a change to the destination folder, so that folder is flushed before success
    // is reported.
    if (calls_.fsync(destinationFolder_.get()) != 0) return Failed(BackupError::io);

    BackupResult result;
    result.url = location_;
    // Counts regular files alone; folders and links are entries too but are left out here.
    result.files = std::ranges::count(copied_, std::string_view("file"), &BackupEntry::kind);
    // The sum of the items' reviewed logical sizes from the second compareItems, not a count of
    // bytes written.
    result.bytes = bytes_;
    return result;
  }

  const TrashReviewPlan& plan_;
  std::string destination_;
  const BackupCancellation& cancellation_;
  std::int64_t retentionDays_;
  const BackupVolumeProbe& probe_;
  const BackupEngine::Progress& progress_;
  const BackupEngine::StepHook& hook_;
  const FileSafetyCalls& calls_;
  const TrashReviewEnvironment& environment_;

  // The root's identity as prepare() found it; write() checks it again after the copying.
  FileIdentity identity_;
  BackupVolume destinationVolume_;
  FileDescriptor sourceFolder_;
  FileDescriptor destinationFolder_;
  std::int64_t bytes_ = 0;
  std::int64_t entryTotal_ = 0;
  std::string id_;
  std::string location_;
  std::vector<BackupEntry> copied_;  // in the order copied
};

}  // namespace

std::expected<BackupResult, BackupOperationError> BackupEngine::create(
    const TrashReviewPlan& plan, std::string_view destination,
    const BackupCancellation& cancellation, std::int64_t retentionDays,
    const BackupVolumeProbe& probe, const Progress& progress, const StepHook& hook,
    const FileSafetyCalls& calls, const TrashReviewEnvironment& environment) {
  return Creation(plan, destination, cancellation, retentionDays, probe, progress, hook, calls,
                  environment)
      .run();
}

}  // namespace quarvel
