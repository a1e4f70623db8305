#include "QuarvelCacheCleanup/VerifiedMavenCapture.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include <nlohmann/json.hpp>

#include "QuarvelCacheCleanup/MavenCacheMarkers.h"
#include "QuarvelCore/Uuid.h"
#include "QuarvelEngine/LocationContext.h"
#include "QuarvelSystem/DurableFile.h"
#include "QuarvelSystem/FileSystem.h"
#include "QuarvelSystem/RecoveryFolder.h"
#include "QuarvelTrash/RecoveryReceipt.h"
#include "QuarvelTrash/ScopedTrashCapture.h"
#include "QuarvelTrash/TrashDemoEngine.h"

namespace quarvel {
namespace {

using Error = CacheCleanupError;

std::unexpected<Error> fail(Error error) {
  return std::unexpected(error);
}

// The fields a rename leaves alone: its status-change time moves with it.
bool sameFile(const TrashTreeStamp& a, const TrashTreeStamp& b) {
  return a.identity == b.identity && a.mode == b.mode && a.flags == b.flags && a.bytes == b.bytes &&
         a.modifiedSeconds == b.modifiedSeconds && a.modifiedNanos == b.modifiedNanos;
}

std::optional<TrashTreeStamp> fileEntry(const TrashReviewItem& item) {
  const auto entry = item.tree.find("");
  if (entry == item.tree.end()) return std::nullopt;
  return entry->second;
}

bool hasClimbingPiece(std::string_view path) {
  std::size_t start = 0;
  while (start < path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

VerifiedMavenCapture::VerifiedMavenCapture(const MavenMarkerPlan& plan,
                                           const CacheCleanupPolicy& policy,
                                           const MoveJournal& journal,
                                           const TrashMoveStepHook& hook)
    : plan_(plan), policy_(policy), journal_(journal), hook_(hook) {}

VerifiedMavenCapture::~VerifiedMavenCapture() {
  if (cleanable_ && stageName_ && stageID_ && parent_ && stage_) {
    // Only the folder this capture made, and only once it holds nothing but
    // the receipt.
    ScopedTrashCapture::removeStaging(parent_.get(), *stageName_, stage_.get(), *stageID_);
  }
  if (!lease_.active()) return;
  // The record goes once the staging folder is gone; else it stays for the
  // recovery list.
  bool gone = !stageName_ || !parent_;
  if (!gone) {
    const auto staging = statAt(parent_.get(), *stageName_);
    gone = (!staging && staging.error() == ENOENT) ||
           (staging && stageID_ && FileIdentity::of(*staging) != *stageID_);
  }
  if (gone) lease_.finish();
}

std::expected<void, CacheCleanupError> VerifiedMavenCapture::validateParents() const {
  auto repository = policy_.validate(MavenCacheMarkers::repository(policy_.home));
  if (!repository) return std::unexpected(repository.error());
  if (*repository != plan_.repositoryIdentity) return fail(Error::changed);
  auto parent = policy_.validate(plan_.parent);
  if (!parent) return std::unexpected(parent.error());
  if (*parent != plan_.identity) return fail(Error::changed);
  if (parent_) {
    const auto status = statOf(parent_.get());
    if (!status || FileIdentity::of(*status) != *parent) return fail(Error::changed);
    if (descriptorPath(parent_.get()) != plan_.parent) return fail(Error::changed);
  }
  return {};
}

std::expected<void, CacheCleanupError> VerifiedMavenCapture::capture() {
  const std::string& name = plan_.item.name;
  const std::string_view url = plan_.marker.url;
  const std::size_t slash = url.rfind('/');
  if (plan_.item.isDirectory) return fail(Error::protected_);
  if (slash == std::string_view::npos || url.substr(slash + 1) != name) {
    return fail(Error::protected_);
  }
  if (!MavenCacheMarkers::allowedName(name)) return fail(Error::protected_);
  if (url.substr(0, slash) != plan_.parent) return fail(Error::protected_);
  if (fileEntry(plan_.item) != plan_.marker.stamp) return fail(Error::protected_);

  auto again = MavenCacheMarkers::validate(plan_.marker, policy_);
  if (!again) return std::unexpected(again.error());
  if (again->identity != plan_.identity || again->repositoryIdentity != plan_.repositoryIdentity ||
      again->item.tree != plan_.item.tree) {
    return fail(Error::changed);
  }

  auto parent = openNoLinks(plan_.parent, O_RDONLY | O_DIRECTORY);
  if (!parent) return fail(Error::permissions);
  parent_ = std::move(*parent);
  if (auto checked = validateParents(); !checked) return checked;

  const std::string id = Uuid::unique().toString();
  const std::string stageName = std::string(ScopedTrashCapture::stagingPrefix) + id;
  auto lease = journal_.begin(MoveRecord{.id = id,
                                         .originalPath = plan_.parent + "/" + name,
                                         .originalParent = plan_.identity,
                                         .stagingPath = plan_.parent + "/" + stageName,
                                         .staging = std::nullopt,
                                         .item = std::nullopt,
                                         .backupPath = {},
                                         .isDirectory = false,
                                         .startedAt = ::time(nullptr)});
  // No record, no move: nothing is created.
  if (!lease) return fail(Error::journal);
  lease_ = std::move(*lease);
  reachStep(hook_, TrashMoveStep::recorded);
  if (::mkdirat(parent_.get(), stageName.c_str(), 0700) != 0) return fail(Error::permissions);
  stageName_ = stageName;
  auto stage = openDirectoryAt(parent_.get(), stageName);
  if (!stage) return fail(Error::changed);
  stage_ = std::move(*stage);
  const auto stageStatus = statOf(stage_.get());
  if (!stageStatus || !RecoveryFolder::isPrivateFolder(stageStatus->st_mode, stageStatus->st_uid)) {
    return fail(Error::changed);
  }
  stageID_ = FileIdentity::of(*stageStatus);
  const auto marker = fileEntry(plan_.item);
  if (!marker) return fail(Error::changed);
  if (!lease_.stagingMade(*stageID_, MovedEntry{marker->identity,
                                               static_cast<mode_t>(marker->mode & S_IFMT)})) {
    return fail(Error::journal);
  }
  reachStep(hook_, TrashMoveStep::stagingCreated);

  const auto receipt = receiptText(plan_);
  if (!receipt) return fail(Error::changed);
  if (!DurableFile::create(stage_.get(), RecoveryReceipt::fileName, *receipt, 0600,
                           FileSafetyCalls::system(), id)) {
    return fail(Error::permissions);
  }
  // The staging folder's name is on disk before the marker enters it.
  if (::fsync(parent_.get()) != 0) return fail(Error::permissions);
  reachStep(hook_, TrashMoveStep::receiptWritten);

  if (auto checked = validateParents(); !checked) return checked;
  if (::renameat2(parent_.get(), name.c_str(), stage_.get(), name.c_str(), RENAME_NOREPLACE) != 0) {
    return fail(Error::changed);
  }
  captured_ = true;
  if (auto moved = TrashTreeStamp::at(stage_.get(), name)) movedStamp_ = *moved;
  cleanable_ = false;
  reachStep(hook_, TrashMoveStep::staged);

  const LocationContext context{policy_.home, {}, ::geteuid()};
  auto staged = TrashDemoEngine::snapshotFile(plan_.parent + "/" + stageName, name,
                                              TrashAdvancedOptions{}, context);
  if (!staged) return fail(Error::changed);
  const auto stamp = fileEntry(*staged);
  const auto reviewed = fileEntry(plan_.item);
  if (!stamp || !reviewed || !sameFile(*stamp, *reviewed)) return fail(Error::changed);
  capturedStamp_ = *stamp;
  return verify();
}

std::expected<void, CacheCleanupError> VerifiedMavenCapture::verify() const {
  if (auto checked = validateParents(); !checked) return checked;
  if (!stageName_ || !stageID_ || !stage_) return fail(Error::changed);
  const auto status = statAt(parent_.get(), *stageName_);
  if (!status || FileIdentity::of(*status) != *stageID_) return fail(Error::changed);
  if (descriptorPath(stage_.get()) != plan_.parent + "/" + *stageName_) {
    return fail(Error::changed);
  }
  if (!capturedStamp_) return fail(Error::changed);
  const LocationContext context{policy_.home, {}, ::geteuid()};
  auto staged = TrashDemoEngine::snapshotFile(plan_.parent + "/" + *stageName_, plan_.item.name,
                                              TrashAdvancedOptions{}, context);
  if (!staged || fileEntry(*staged) != capturedStamp_) return fail(Error::changed);
  return {};
}

TrashMoveOutcome VerifiedMavenCapture::finish(const std::optional<std::string>& destination) {
  const std::string& name = plan_.item.name;
  // Only the name's absence proves the marker left; any other answer does not.
  if (!stage_) return rollback(Error::changed);
  const auto left = statAt(stage_.get(), name);
  if (left || left.error() != ENOENT) return rollback(Error::changed);

  const auto trashed = destination ? receiptStamp(*destination) : std::nullopt;
  captured_ = false;
  if (capturedStamp_ && trashed && sameFile(*trashed, *capturedStamp_)) {
    cleanable_ = true;
    reachStep(hook_, TrashMoveStep::confirmed);
    return {name, true, std::nullopt, std::nullopt};
  }
  // Gone, but not found where the Trash said: the staging folder and its
  // receipt stay for the person to look at.
  cleanable_ = false;
  return {name, false, destination ? *destination : recoveryLocation(), Error::changed};
}

TrashMoveOutcome VerifiedMavenCapture::rollback(CacheCleanupError reason) {
  const std::string& name = plan_.item.name;
  if (!captured_) return {name, false, std::nullopt, reason};
  // Only what the capture's rename took goes back: whatever was swapped in
  // under its staged name since never gets the user's name.
  const auto staged = stage_ ? TrashTreeStamp::at(stage_.get(), name)
                             : SystemResult<TrashTreeStamp>(std::unexpected(EBADF));
  if (movedStamp_ && staged && movedStamp_->sameEntry(*staged) && validateParents() &&
      ::renameat2(stage_.get(), name.c_str(), parent_.get(), name.c_str(), RENAME_NOREPLACE) == 0) {
    captured_ = false;
    // The marker is durably back before its receipt goes.
    cleanable_ = ::fsync(parent_.get()) == 0;
    return {name, false, std::nullopt, reason};
  }
  cleanable_ = false;
  return {name, false, recoveryLocation(), reason};
}

std::string VerifiedMavenCapture::recoveryLocation() const {
  if (stage_) {
    if (auto path = descriptorPath(stage_.get())) return *path;
  }
  return plan_.parent + "/" + stageName_.value_or("");
}

std::string VerifiedMavenCapture::stagedPath() const {
  return plan_.parent + "/" + stageName_.value_or("") + "/" + plan_.item.name;
}

std::optional<TrashTreeStamp> VerifiedMavenCapture::receiptStamp(const std::string& path) {
  if (path.find('\0') != std::string::npos || hasClimbingPiece(path)) return std::nullopt;
  // O_PATH: a FIFO or device put in the file's place is looked at, never
  // opened for reading.
  auto file = openNoLinks(path, O_PATH);
  if (!file) return std::nullopt;
  const auto status = statxOf(file->get());
  if (!status || status->stx_uid != ::geteuid() || !S_ISREG(status->stx_mode) ||
      status->stx_nlink != 1) {
    return std::nullopt;
  }
  return TrashTreeStamp::of(*status);
}

std::optional<std::string> VerifiedMavenCapture::descriptorPath(int descriptor) {
  return ScopedTrashCapture::path(descriptor);
}

std::expected<std::string, std::string> VerifiedMavenCapture::receiptText(
    const MavenMarkerPlan& plan) {
  // Five keys and nothing else: the stamp stays in memory.
  return RecoveryReceipt::compactText({
      {"instructions", receiptInstructions},
      {"operation", operation},
      {"originalName", plan.item.name},
      {"originalParent", plan.parent},
      {"version", 1},
  });
}

}  // namespace quarvel
