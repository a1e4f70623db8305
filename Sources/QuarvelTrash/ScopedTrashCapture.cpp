#include "QuarvelTrash/ScopedTrashCapture.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <iterator>

#include "QuarvelCore/Uuid.h"
#include "QuarvelSystem/DirectoryStream.h"
#include "QuarvelSystem/DurableFile.h"
#include "QuarvelSystem/FileDescriptor.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/RecoveryFolder.h"
#include "QuarvelTrash/RecoveryReceipt.h"
#include "QuarvelTrash/TrashSafetyError.h"

namespace quarvel {
namespace {

constexpr std::string_view deletedSuffix = " (deleted)";

using Outcome = TrashMoveOutcome;

// The platform this design comes from runs the hand-over inside a
// coordinated write, which lets cooperating processes finish with the entry
// first. Nothing on Linux takes part in such coordination, so the accessor
// runs at once, on this thread, with the entry's own path; its checks stay.
template <class Accessor>
std::expected<void, TrashCaptureError> coordinateWriting(const std::string& path,
                                                         const Accessor& accessor) {
  return accessor(path);
}

// One capture in progress: the descriptors it holds, its staging folder and
// the confirmation the hand-over sets.
class Capture {
 public:
  Capture(const std::string& root, const FileIdentity& rootIdentity, const TrashReviewItem& item,
          const ScopedTrashCapture::RootCheck& validateRoot,
          const ScopedTrashCapture::Snapshot& snapshot, const TrashAdvancedOptions& options,
          const ScopedTrashCapture::Check& beforeCapture, std::string_view operation,
          const std::optional<std::string>& backupPath, const ScopedTrashCapture::Mover& mover,
          const MoveJournal& journal, const TrashMoveStepHook& hook)
      : root_(root),
        rootIdentity_(rootIdentity),
        item_(item),
        validateRoot_(validateRoot),
        snapshot_(snapshot),
        options_(options),
        beforeCapture_(beforeCapture),
        operation_(operation),
        backupPath_(backupPath),
        mover_(mover),
        journal_(journal),
        hook_(hook) {}

  // The move, then its record: removed once the staging folder is gone (or
  // was never made), else left, unlocked, for the recovery list.
  Outcome run() {
    Outcome outcome = steps();
    if (lease_.active()) {
      const auto staging = rootFolder_ ? statAt(rootFolder_.get(), stagingName_)
                                       : SystemResult<struct stat>(std::unexpected(EBADF));
      const bool gone = !madeStaging_ || (!staging && staging.error() == ENOENT) ||
                        (staging && FileIdentity::of(*staging) != stagingIdentity_);
      if (gone) lease_.finish();
    }
    return outcome;
  }

 private:
  Outcome steps() {
    const TrashCaptureError changed = TrashSafetyError::changed;
    const TrashCaptureError unsupported = TrashSafetyError::unsupported;
    const std::string& name = item_.name;

    // The root and the entry are still the reviewed ones.
    auto identity = validateRoot_();
    if (!identity) return failed(identity.error());
    if (*identity != rootIdentity_) return failed(changed);
    auto fresh = snapshot_(root_, name, item_.isDirectory);
    if (!fresh) return failed(fresh.error());
    if (fresh->tree != item_.tree) return failed(changed);

    auto rootFolder = openNoLinks(root_, O_RDONLY | O_DIRECTORY);
    if (!rootFolder) return failed(changed);
    const auto rootStatus = statOf(rootFolder->get());
    if (!rootStatus || FileIdentity::of(*rootStatus) != rootIdentity_) return failed(changed);
    rootFolder_ = std::move(*rootFolder);
    if (ScopedTrashCapture::path(rootFolder_.get()) != root_) return failed(changed);

    // The move is in the journal before its staging folder exists.
    const std::string id = Uuid::unique().toString();
    stagingName_ = std::string(ScopedTrashCapture::stagingPrefix) + id;
    auto lease = journal_.begin(MoveRecord{.id = id,
                                           .originalPath = root_ + "/" + name,
                                           .originalParent = rootIdentity_,
                                           .stagingPath = root_ + "/" + stagingName_,
                                           .staging = std::nullopt,
                                           .item = std::nullopt,
                                           .backupPath = backupPath_.value_or(""),
                                           .isDirectory = item_.isDirectory,
                                           .startedAt = ::time(nullptr)});
    // No record, no move: nothing is created.
    if (!lease) return failed(CacheCleanupError::journal);
    lease_ = std::move(*lease);
    reachStep(hook_, TrashMoveStep::recorded);

    // A private staging folder of the root: same volume, same mount.
    if (::mkdirat(rootFolder_.get(), stagingName_.c_str(), 0700) != 0) return failed(unsupported);
    madeStaging_ = true;
    auto staging = openDirectoryAt(rootFolder_.get(), stagingName_);
    if (!staging) return failed(changed);
    const auto stagingStatus = statOf(staging->get());
    if (!stagingStatus ||
        !RecoveryFolder::isPrivateFolder(stagingStatus->st_mode, stagingStatus->st_uid)) {
      return failed(changed);
    }
    stagingFolder_ = std::move(*staging);
    stagingIdentity_ = FileIdentity::of(*stagingStatus);
    // The record names the staging folder and the one entry it will take in.
    const auto entry = item_.tree.find("");
    std::optional<MovedEntry> moving;
    if (entry != item_.tree.end()) {
      moving = MovedEntry{entry->second.identity, static_cast<mode_t>(entry->second.mode & S_IFMT)};
    }
    if (!lease_.stagingMade(stagingIdentity_, moving)) {
      return failedBeforeStaging(CacheCleanupError::journal);
    }
    reachStep(hook_, TrashMoveStep::stagingCreated);
    if (!moving) return failedBeforeStaging(changed);

    const RecoveryReceipt receipt{.backupPath = backupPath_.value_or(""),
                                  .expectedInode = entry->second.identity.inode,
                                  .isDirectory = item_.isDirectory,
                                  .operation = std::string(operation_),
                                  .originalName = name,
                                  .originalParent = root_,
                                  .options = options_};
    const auto bytes = receipt.bytes();
    if (!bytes) return failedBeforeStaging(bytes.error());
    if (!DurableFile::create(stagingFolder_.get(), RecoveryReceipt::fileName, *bytes, 0600,
                             FileSafetyCalls::system(), id)) {
      return failedBeforeStaging(unsupported);
    }
    // The staging folder's own name is made durable before the entry enters it.
    if (::fsync(rootFolder_.get()) != 0) return failedBeforeStaging(unsupported);
    reachStep(hook_, TrashMoveStep::receiptWritten);

    if (beforeCapture_) {
      if (auto checked = beforeCapture_(); !checked) return failedBeforeStaging(checked.error());
    }
    if (ScopedTrashCapture::path(rootFolder_.get()) != root_) return failedBeforeStaging(changed);
    if (::renameat2(rootFolder_.get(), name.c_str(), stagingFolder_.get(), name.c_str(),
                    RENAME_NOREPLACE) != 0) {
      return failedBeforeStaging(changed);
    }
    // What the rename took, looked at at once: the only object a put-back
    // may give the user's name again.
    if (auto moved = TrashTreeStamp::at(stagingFolder_.get(), name)) movedEntry_ = *moved;
    reachStep(hook_, TrashMoveStep::staged);

    // From here on every failure first puts the entry back.
    stagingPath_ = ScopedTrashCapture::path(stagingFolder_.get());
    if (!stagingPath_) return failedStaged(changed);
    if (ScopedTrashCapture::path(rootFolder_.get()) != root_) return failedStaged(changed);
    auto staged = snapshot_(*stagingPath_, name, item_.isDirectory);
    if (!staged) return failedStaged(staged.error());
    if (!ScopedTrashCapture::sameCapturedTree(item_.tree, staged->tree, item_.isDirectory)) {
      return failedStaged(changed);
    }
    identity = validateRoot_();
    if (!identity) return failedStaged(identity.error());
    if (*identity != rootIdentity_) return failedStaged(changed);

    const std::string entryPath = *stagingPath_ + "/" + name;
    const auto handedOver = coordinateWriting(
        entryPath, [&](const std::string& path) { return handOver(path, entryPath); });
    if (!handedOver) return failedStaged(handedOver.error());
    if (!confirmed_) return failedStaged(changed);

    cleanUp();
    return {name, true, std::nullopt, std::nullopt};
  }

  // The last checks on the staged entry, the mover, and the proof that the
  // entry left the staging folder.
  std::expected<void, TrashCaptureError> handOver(const std::string& path,
                                                  const std::string& entryPath) {
    const TrashCaptureError changed = TrashSafetyError::changed;
    const std::string& name = item_.name;
    if (path != entryPath) return std::unexpected(changed);
    if (ScopedTrashCapture::path(stagingFolder_.get()) != stagingPath_) {
      return std::unexpected(changed);
    }
    if (ScopedTrashCapture::path(rootFolder_.get()) != root_) return std::unexpected(changed);
    auto staged = snapshot_(*stagingPath_, name, item_.isDirectory);
    if (!staged) return std::unexpected(staged.error());
    if (!ScopedTrashCapture::sameCapturedTree(item_.tree, staged->tree, item_.isDirectory)) {
      return std::unexpected(changed);
    }
    reachStep(hook_, TrashMoveStep::beforeMover);
    if (auto moved = mover_(path, item_.tree.at("")); !moved) return std::unexpected(moved.error());
    reachStep(hook_, TrashMoveStep::afterMover);
    // Only the name being absent proves the move; any other answer does not.
    const auto left = statAt(stagingFolder_.get(), name);
    if (left || left.error() != ENOENT) return std::unexpected(changed);
    confirmed_ = true;
    reachStep(hook_, TrashMoveStep::confirmed);
    return {};
  }

  Outcome outcome(const TrashCaptureError& error, std::optional<std::string> recovery) const {
    return {item_.name, false, std::move(recovery),
            error.cacheFailure().value_or(CacheCleanupError::changed)};
  }

  // Nothing was created, or only a staging folder that is not private.
  Outcome failed(const TrashCaptureError& error) const { return outcome(error, std::nullopt); }

  // The entry never left the root: the staging folder goes.
  Outcome failedBeforeStaging(const TrashCaptureError& error) {
    cleanUp();
    return outcome(error, std::nullopt);
  }

  // The entry is put back under its name, never over an entry that took the
  // name meanwhile, and only while the staged name still holds the object
  // the capture moved there: whatever was swapped in since never gets the
  // user's name. Otherwise it stays with its receipt.
  Outcome failedStaged(const TrashCaptureError& error) {
    const char* name = item_.name.c_str();
    const auto staged = TrashTreeStamp::at(stagingFolder_.get(), item_.name);
    if (movedEntry_ && staged && movedEntry_->sameEntry(*staged) &&
        ::renameat2(stagingFolder_.get(), name, rootFolder_.get(), name, RENAME_NOREPLACE) == 0) {
      // The entry is durably back before its receipt goes. An object the
      // mover took but could not give back is named where it lies.
      if (::fsync(rootFolder_.get()) == 0) cleanUp();
      return outcome(error, error.location());
    }
    std::optional<std::string> recovery = ScopedTrashCapture::path(stagingFolder_.get());
    if (!recovery) recovery = root_ + "/" + stagingName_;
    return outcome(error, std::move(recovery));
  }

  void cleanUp() {
    if (!rootFolder_ || !stagingFolder_) return;
    ScopedTrashCapture::removeStaging(rootFolder_.get(), stagingName_, stagingFolder_.get(),
                                      stagingIdentity_);
  }

  const std::string& root_;
  const FileIdentity& rootIdentity_;
  const TrashReviewItem& item_;
  const ScopedTrashCapture::RootCheck& validateRoot_;
  const ScopedTrashCapture::Snapshot& snapshot_;
  const TrashAdvancedOptions& options_;
  const ScopedTrashCapture::Check& beforeCapture_;
  std::string_view operation_;
  const std::optional<std::string>& backupPath_;
  const ScopedTrashCapture::Mover& mover_;
  const MoveJournal& journal_;
  const TrashMoveStepHook& hook_;

  MoveJournal::Lease lease_;
  bool madeStaging_ = false;
  FileDescriptor rootFolder_;
  FileDescriptor stagingFolder_;
  std::string stagingName_;
  FileIdentity stagingIdentity_;
  std::optional<std::string> stagingPath_;
  std::optional<TrashTreeStamp> movedEntry_;
  bool confirmed_ = false;
};

// The staging folder holds the receipt or nothing; a listing that fails
// proves nothing.
bool holdsOnlyReceipt(int staging) {
  // A fresh open of the folder: its own position, whatever read it before.
  FileDescriptor opened(::openat(staging, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (opened.get() < 0) return false;
  auto listing = DirectoryStream::open(std::move(opened));
  if (!listing) return false;
  while (true) {
    auto entry = listing->next();
    if (!entry) return false;
    if (!*entry) return true;
    if ((*entry)->name != RecoveryReceipt::fileName) return false;
  }
}

}  // namespace

void ScopedTrashCapture::removeStaging(int root, std::string_view stagingName, int staging,
                                       const FileIdentity& identity) {
  const auto status = statAt(root, stagingName);
  if (!status || !S_ISDIR(status->st_mode) || FileIdentity::of(*status) != identity) return;
  if (!holdsOnlyReceipt(staging)) return;
  ::unlinkat(staging, std::string(RecoveryReceipt::fileName).c_str(), 0);
  if (::unlinkat(root, std::string(stagingName).c_str(), AT_REMOVEDIR) == 0) ::fsync(root);
}

TrashMoveOutcome ScopedTrashCapture::execute(
    const std::string& root, const FileIdentity& rootIdentity, const TrashReviewItem& item,
    const RootCheck& validateRoot, const Snapshot& snapshot, const TrashAdvancedOptions& options,
    const Check& beforeCapture, std::string_view operation,
    const std::optional<std::string>& backupPath, const Mover& mover, const MoveJournal& journal,
    const TrashMoveStepHook& hook) {
  return Capture(root, rootIdentity, item, validateRoot, snapshot, options, beforeCapture,
                 operation, backupPath, mover, journal, hook)
      .run();
}

std::optional<std::string> ScopedTrashCapture::path(int descriptor) {
  const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
  char buffer[pathBufferSize] = {};
  const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return std::nullopt;
  std::string text(buffer, static_cast<std::size_t>(length));
  if (!text.starts_with('/') || text.ends_with(deletedSuffix)) return std::nullopt;
  return text;
}

bool ScopedTrashCapture::sameCapturedTree(const std::map<std::string, TrashTreeStamp>& reviewed,
                                          const std::map<std::string, TrashTreeStamp>& fresh,
                                          bool isDirectory) {
  if (reviewed.empty() || reviewed.size() != fresh.size()) return false;
  // The empty path sorts first in both maps.
  const auto before = reviewed.begin();
  const auto after = fresh.begin();
  if (!before->first.empty() || !after->first.empty()) return false;
  const TrashTreeStamp& a = before->second;
  const TrashTreeStamp& b = after->second;
  if (a.identity != b.identity || a.mode != b.mode || a.flags != b.flags) return false;
  if (!isDirectory && (a.bytes != b.bytes || a.modifiedSeconds != b.modifiedSeconds ||
                       a.modifiedNanos != b.modifiedNanos)) {
    return false;
  }
  return std::equal(std::next(before), reviewed.end(), std::next(after));
}

}  // namespace quarvel
