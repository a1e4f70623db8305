/*
 * Binds a reviewed plan to ScopedTrashCapture, which does the move itself: the plan's scope
 * becomes the root check, its options the snapshot, and the operation picks the journal's area.
 */
#include "QuarvelTrash/PersonalTrashTransaction.h"

#include "QuarvelTrash/TrashDemoEngine.h"

namespace quarvel {

TrashMoveOutcome PersonalTrashTransaction::execute(
    const TrashReviewPlan& plan, const TrashReviewItem& item,
    const ScopedTrashCapture::Check& beforeCapture, std::string_view operation,
    const std::optional<std::string>& backupPath, const ScopedTrashCapture::Mover& mover,
    const std::string& movesFolder, const TrashMoveStepHook& hook,
    const TrashReviewEnvironment& environment) {
  const LocationContext context = plan.scope.locationContext();
  // Both callbacks hold references to this call's arguments and locals, which is sound because the
  // capture runs to its end before execute returns.
  const ScopedTrashCapture::RootCheck validateRoot =
      [&]() -> std::expected<FileIdentity, TrashCaptureError> {
    return plan.scope.validate(plan.scope.root, environment.synchronised);
  };
  // The folder is a parameter because the capture looks at the entry first in the root and later
  // in its staging folder, then compares the trees.
  const ScopedTrashCapture::Snapshot snapshot =
      [&](const std::string& folder, const std::string& name,
          bool isDirectory) -> std::expected<TrashReviewItem, TrashCaptureError> {
    if (isDirectory)
      return TrashDemoEngine::snapshot(folder, name, plan.options, context, environment);
    return TrashDemoEngine::snapshotFile(folder, name, plan.options, context, environment);
  };
  // Any operation text other than exactly "delete-with-backup" is recorded under trashReview.
  const MoveJournal journal(movesFolder, operation == "delete-with-backup"
                                             ? MoveArea::deleteWithBackup
                                             : MoveArea::trashReview);
  return ScopedTrashCapture::execute(plan.scope.root, plan.rootIdentity, item, validateRoot,
                                     snapshot, plan.options, beforeCapture, operation, backupPath,
                                     mover, journal, hook);
}

}  // namespace quarvel
