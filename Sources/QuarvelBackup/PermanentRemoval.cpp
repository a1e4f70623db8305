/*
 * Backs up a plan's items, proves the backup and the originals, and then hands the items one at a
 * time to a capture that deletes them. execute() creates the backup and passes its path to
 * removeVerified(), which can also be called with an existing one and runs a single Run.
 * Run::check() fills the path, manifest, descriptor and entry lists that the loop in Run::run()
 * relies on, so it must succeed first. Failures before the loop are returned as errors; those of
 * single items become outcomes in the result.
 */
#include "QuarvelBackup/PermanentRemoval.h"

#include <set>
#include <utility>

#include "QuarvelBackup/BackupEngine.h"
#include "QuarvelBackup/BackupRetirement.h"
#include "QuarvelSystem/PathText.h"
#include "QuarvelTrash/PersonalTrashTransaction.h"
#include "QuarvelTrash/TrashDemoEngine.h"

// Deletion after a verified backup: every check first, with nothing changed
// on disk, then one careful capture per item.

namespace quarvel {
namespace {

using Failed = std::unexpected<BackupCause>;

// The paths a backup of exactly the plan's items holds.
std::set<std::string> plannedPaths(const TrashReviewPlan& plan) {
  // An item "Photos" whose tree has the keys "" and "a/b.jpg" gives "Photos" and "Photos/a/b.jpg";
  // the empty key stands for the item itself.
  std::set<std::string> paths;
  for (const TrashReviewItem& item : plan.items) {
    for (const auto& entry : item.tree) {
      paths.insert(entry.first.empty() ? item.name : item.name + "/" + entry.first);
    }
  }
  return paths;
}

// The manifest entries of one item: its own and everything below it.
std::vector<BackupEntry> entriesOf(const BackupManifest& manifest, const std::string& name) {
  std::vector<BackupEntry> entries;
  // The slash keeps neighbours apart: for "Photos", "Photos/a.jpg" matches but "Photos 2/a.jpg"
  // does not.
  const std::string below = name + "/";
  for (const BackupEntry& entry : manifest.entries) {
    if (entry.path == name || entry.path.starts_with(below)) entries.push_back(entry);
  }
  return entries;
}

// Meant for a single call of run(), since check() appends to itemEntries_ without clearing it. The
// arguments other than the backup path are kept as references and must outlive the object.
class Run {
 public:
  Run(const TrashReviewPlan& plan, const BackupDestinationRecord& destination,
      std::string_view backup, const BackupCancellation& cancellation,
      const std::string& movesFolder, const BackupVolumeProbe& probe,
      const PermanentRemoval::StepHook& hook, const FileSafetyCalls& calls,
      const TrashReviewEnvironment& environment)
      : plan_(plan),
        destination_(destination),
        backup_(backup),
        cancellation_(cancellation),
        movesFolder_(movesFolder),
        probe_(probe),
        hook_(hook),
        calls_(calls),
        environment_(environment) {}

  std::expected<PermanentRemovalResult, BackupCause> run() {
    if (auto checked = check(); !checked) return Failed(std::move(checked.error()));
    if (hook_) hook_("delete-verified");

    PermanentRemovalResult result{backup_, {}};
    // Forwards the capture's steps to the caller's hook by name; the hook is tested first because
    // calling an empty std::function throws.
    const TrashMoveStepHook captureSteps = [this](TrashMoveStep step) {
      if (hook_) hook_(toString(step));
    };
    for (std::size_t index = 0; index < plan_.items.size(); ++index) {
      // Tested between items, so a stop ends the run with the outcomes so far, possibly none.
      if (cancellation_.stopped()) break;
      const TrashReviewItem& item = plan_.items[index];
      // Made inside the loop and captured by reference in the mover below, so it must live until
      // the capture of this item returns.
      const PermanentRemoval::DeletingMover held{destination_,
                                                 probe_,
                                                 destinationPath_,
                                                 backup_,
                                                 manifest_,
                                                 contents_.get(),
                                                 itemEntries_[index],
                                                 cancellation_,
                                                 item,
                                                 hook_,
                                                 calls_};
      // The deleting mover holds the whole reviewed item and proves the
      // staged entry against it itself.
      const ScopedTrashCapture::Mover mover =
          [&held](const std::string& path,
                  const TrashTreeStamp&) -> std::expected<void, TrashCaptureError> {
        auto deleted = PermanentRemoval::deleteCaptured(held, path);
        if (!deleted) return std::unexpected(TrashCaptureError(deleted.error()));
        return {};
      };
      result.outcomes.push_back(
          PersonalTrashTransaction::execute(plan_, item, {}, PermanentRemoval::operation, backup_,
                                            mover, movesFolder_, captureSteps, environment_));
      // If the second of three items is not confirmed gone, the result has two outcomes and the
      // third item is not attempted.
      if (!result.outcomes.back().moved) break;
    }
    return result;
  }

 private:
  // Everything before the first deletion, in this order; reads only.
  std::expected<void, BackupCause> check() {
    // Asked again although execute() has asked: making the backup takes time, and removeVerified()
    // can be called without it.
    if (auto refused = MoveJournal::refusal(movesFolder_)) return Failed(std::move(*refused));
    auto resolved = destination_.resolve(probe_, calls_);
    if (!resolved) return Failed(std::move(resolved.error()));
    destinationPath_ = std::move(*resolved);
    // Directly in the resolved folder: not below it, not on another destination.
    const auto slash = backup_.rfind('/');
    // The parent is the text before the last slash, except at the root. "/mnt/b/set1" has that
    // slash at 6 and gives "/mnt/b"; "/set1" has it at 0 and gives "/", not an empty string.
    if (slash == std::string::npos ||
        backup_.substr(0, slash == 0 ? 1 : slash) != destinationPath_) {
      return Failed(BackupError::destination);
    }

    const auto source = BackupVolumePolicy::driveOf(probe_, plan_.scope.root, calls_);
    if (!source) return Failed(source.error());
    const auto target = BackupVolumePolicy::driveOf(probe_, destinationPath_, calls_);
    if (!target) return Failed(target.error());
    // Another volume and partition, and either an external drive or the same
    // physical disk, as creation demands.
    if (source->volume == target->volume || source->partition == target->partition ||
        (!target->external && source->wholeDisk != target->wholeDisk)) {
      return Failed(BackupError::volume);
    }

    auto loaded = BackupEngine::load(backup_, calls_);
    if (!loaded) return Failed(causeOfLoad(loaded.error()));
    manifest_ = std::move(*loaded);
    if (manifest_.source != withoutTrailingSlashes(plan_.scope.root)) {
      return Failed(BackupError::invalid);
    }
    std::set<std::string> recorded;
    for (const BackupEntry& entry : manifest_.entries) recorded.insert(entry.path);
    // Equality works both ways: a planned path without a record refuses the run, and so does a
    // recorded path that was not planned.
    if (recorded != plannedPaths(plan_)) return Failed(BackupError::invalid);

    auto contents =
        BackupEngine::directory(backup_ + "/" + std::string(BackupManifest::contentsName), calls_);
    if (!contents) return Failed(contents.error());
    contents_ = std::move(*contents);
    // Verifies through contents_, the descriptor later lent to the movers, so their work starts
    // from the folder verified here.
    if (auto verified =
            BackupRetirement::verify(manifest_.entries, contents_.get(), {}, cancellation_, calls_);
        !verified) {
      return verified;
    }

    const auto identity = plan_.scope.validate(plan_.scope.root, environment_.synchronised);
    if (!identity) return Failed(identity.error());
    // The identity is compared as well as the path, so that another folder put in the root's place
    // is refused.
    if (*identity != plan_.rootIdentity) return Failed(BackupError::changed);
    const LocationContext context = plan_.scope.locationContext();
    // The originals are compared after the backup has been verified, so changes made during that
    // pass are caught. Whole trees are compared, so an added or missing entry counts as much as a
    // changed one.
    for (const TrashReviewItem& item : plan_.items) {
      const auto fresh = TrashDemoEngine::snapshotAgain(plan_, item, context, environment_);
      if (!fresh) return Failed(fresh.error());
      if (fresh->tree != item.tree) return Failed(BackupError::changed);
    }

    // Each item's own entries are gathered before the first deletion, so
    // that an item without any stops the run before anything is gone rather
    // than halfway through it.
    itemEntries_.reserve(plan_.items.size());
    // Lists are added in plan order, so itemEntries_[i] belongs to plan_.items[i], as run()
    // expects.
    for (const TrashReviewItem& item : plan_.items) {
      itemEntries_.push_back(entriesOf(manifest_, item.name));
      // An item with an empty tree adds nothing to plannedPaths(), so the comparison of paths
      // above cannot notice it.
      if (itemEntries_.back().empty()) return Failed(BackupError::invalid);
    }
    return {};
  }

  const TrashReviewPlan& plan_;
  const BackupDestinationRecord& destination_;
  std::string backup_;
  const BackupCancellation& cancellation_;
  const std::string& movesFolder_;
  const BackupVolumeProbe& probe_;
  const PermanentRemoval::StepHook& hook_;
  const FileSafetyCalls& calls_;
  const TrashReviewEnvironment& environment_;

  std::string destinationPath_;
  BackupManifest manifest_;
  // Kept open for the whole run, as the movers borrow its number.
  FileDescriptor contents_;
  std::vector<std::vector<BackupEntry>> itemEntries_;
};

}  // namespace

// Errors from resolving and removing are wrapped here, while creation's error is already a
// BackupOperationError and is moved on as it is. When the removal fails, nothing here deletes the
// new backup.
std::expected<PermanentRemovalResult, BackupOperationError> PermanentRemoval::execute(
    const TrashReviewPlan& plan, const BackupDestinationRecord& destination,
    std::int64_t retentionDays, const BackupCancellation& cancellation,
    const std::string& movesFolder, const BackupVolumeProbe& probe, const StepHook& hook,
    const FileSafetyCalls& calls, const TrashReviewEnvironment& environment) {
  // No backup is made for a deletion that could not be recorded.
  if (auto refused = MoveJournal::refusal(movesFolder)) {
    return std::unexpected(BackupOperationError(BackupCause(std::move(*refused))));
  }
  // Resolved here for creation and again in Run::check(), because the drive may change while the
  // backup is made.
  auto folder = destination.resolve(probe, calls);
  if (!folder) return std::unexpected(BackupOperationError(std::move(folder.error())));
  auto created = BackupEngine::create(plan, *folder, cancellation, retentionDays, probe, {}, hook,
                                      calls, environment);
  if (!created) return std::unexpected(std::move(created.error()));
  auto removed = removeVerified(plan, destination, created->url, cancellation, movesFolder, probe,
                                hook, calls, environment);
  if (!removed) return std::unexpected(BackupOperationError(std::move(removed.error())));
  return std::move(*removed);
}

std::expected<PermanentRemovalResult, BackupCause> PermanentRemoval::removeVerified(
    const TrashReviewPlan& plan, const BackupDestinationRecord& destination,
    std::string_view backup, const BackupCancellation& cancellation,
    const std::string& movesFolder, const BackupVolumeProbe& probe, const StepHook& hook,
    const FileSafetyCalls& calls, const TrashReviewEnvironment& environment) {
  return Run(plan, destination, backup, cancellation, movesFolder, probe, hook, calls, environment)
      .run();
}

}  // namespace quarvel
