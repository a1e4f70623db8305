#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelBackup/BackupCancellation.h"
#include "QuarvelBackup/BackupDestinationRecord.h"
#include "QuarvelBackup/BackupEntry.h"
#include "QuarvelBackup/BackupFailure.h"
#include "QuarvelBackup/BackupManifest.h"
#include "QuarvelBackup/BackupVolumePolicy.h"
#include "QuarvelBackup/PermanentRemovalResult.h"
#include "QuarvelSystem/FileSafetyCalls.h"
#include "QuarvelTrash/TrashReviewEnvironment.h"
#include "QuarvelTrash/TrashReviewItem.h"
#include "QuarvelTrash/TrashReviewPlan.h"

namespace quarvel {

// Deletes the ready items of a reviewed plan outright, without the Trash,
// and only once a complete backup of exactly those items lies on the
// configured backup drive and has been proven equal to its manifest. Every
// deletion passes through the careful capture ("delete-with-backup", the
// backup's path in the recovery receipt) with a deleting mover that proves
// the backup and the staged original again and then removes the original
// deepest first, each entry compared with its stamp right before it goes.
// Without state; synchronous, for a background thread.
struct PermanentRemoval {
  static constexpr std::string_view operation = "delete-with-backup";

  // Called with the name of each step reached, so that a test or the probe
  // may stop there: creation's steps, "delete-verified" once every check
  // passed, the capture's own steps ("staging-created", ...), and
  // "delete-entry" before each removal inside the deleting mover. It may
  // pause or end the process, never change the run's course.
  using StepHook = std::function<void(std::string_view step)>;

  // Resolves the destination record, creates a backup of the plan's items
  // there and runs removeVerified on it. A failure of resolving or creating
  // passes through unchanged (a BackupFailure once creation's working folder
  // exists); nothing has been deleted then. An empty probe inspects the
  // drives. Every deletion is recorded in the move journal at `movesFolder`
  // first; a journal that would take no record stops the run before the
  // backup is made (its MoveJournalRefusal).
  static std::expected<PermanentRemovalResult, BackupOperationError> execute(
      const TrashReviewPlan& plan, const BackupDestinationRecord& destination,
      std::int64_t retentionDays, const BackupCancellation& cancellation,
      const std::string& movesFolder, const BackupVolumeProbe& probe = {},
      const StepHook& hook = {},
      const FileSafetyCalls& calls = FileSafetyCalls::system(),
      const TrashReviewEnvironment& environment = {});

  // Deletes the plan's items after proving, in order: the backup folder
  // directly in the resolved destination (`destination`), the originals'
  // drive and the destination's apart (`volume`), the manifest loading, made
  // from the plan's root and holding exactly the plan's paths (`invalid`),
  // the whole backup verifying, the scope and every item unchanged since the
  // review (`changed` or the scope's or snapshot's own error), and the move
  // journal at `movesFolder` taking records. Every failure among them leaves
  // everything in place. Then one capture per item in plan order, until the
  // first item not confirmed deleted or a stop request between items; those
  // end the run normally.
  static std::expected<PermanentRemovalResult, BackupCause> removeVerified(
      const TrashReviewPlan& plan, const BackupDestinationRecord& destination,
      std::string_view backup, const BackupCancellation& cancellation,
      const std::string& movesFolder, const BackupVolumeProbe& probe = {},
      const StepHook& hook = {},
      const FileSafetyCalls& calls = FileSafetyCalls::system(),
      const TrashReviewEnvironment& environment = {});

  // What the deleting mover of one item holds, made afresh for each item.
  struct DeletingMover {
    const BackupDestinationRecord& destination;  // the record the run started from
    const BackupVolumeProbe& probe;
    std::string destinationPath;     // where the record resolved at the start of the run
    std::string backup;              // the backup folder
    const BackupManifest& manifest;  // as loaded at the start of the run
    int contents = -1;               // the run's "contents" descriptor; borrowed, never closed here
    std::vector<BackupEntry> entries;  // the manifest entries of this item
    const BackupCancellation& cancellation;
    const TrashReviewItem& item;
    StepHook hook;
    const FileSafetyCalls& calls;
  };

  // Deletes the staged item at `stagedItem` (inside the capture's staging
  // folder, under its own name) once the destination still resolves to the
  // run's folder, the manifest reloads equal, "contents" is still the run's
  // folder, and this item's entries verify both in the backup and in the
  // staged original, and a staged folder holds exactly the reviewed entries
  // with their reviewed stamps (one added since would have no copy). A
  // folder goes deepest first, each entry reached without a link, on the
  // folder's own mount, and compared with its stamp right before it is
  // removed (a link as a link, a folder only once empty); the staging folder
  // is flushed at the end. Returning means the item is gone; a failure means
  // it was not deleted in full, and what is left of it is unchanged.
  static std::expected<void, BackupCause> deleteCaptured(const DeletingMover& mover,
                                                         std::string_view stagedItem);
};

}  // namespace quarvel
