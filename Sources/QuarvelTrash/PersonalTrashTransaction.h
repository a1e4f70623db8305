#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "QuarvelTrash/ScopedTrashCapture.h"
#include "QuarvelTrash/TrashMoveOutcome.h"
#include "QuarvelTrash/TrashMoveStep.h"
#include "QuarvelTrash/TrashReviewEnvironment.h"
#include "QuarvelTrash/TrashReviewItem.h"
#include "QuarvelTrash/TrashReviewPlan.h"

namespace quarvel {

// One entry of a reviewed plan through the careful capture: the root is
// proven with the plan's scope, and the entry is snapshotted again with the
// plan's options, as a folder or as a file.
struct PersonalTrashTransaction {
  // `beforeCapture` may be empty; `operation` and `backupPath` go into the
  // recovery receipt; the move is recorded in the journal at `movesFolder`.
  // `environment` is the one the plan was reviewed with.
  static TrashMoveOutcome execute(const TrashReviewPlan& plan, const TrashReviewItem& item,
                                  const ScopedTrashCapture::Check& beforeCapture,
                                  std::string_view operation,
                                  const std::optional<std::string>& backupPath,
                                  const ScopedTrashCapture::Mover& mover,
                                  const std::string& movesFolder,
                                  const TrashMoveStepHook& hook = {},
                                  const TrashReviewEnvironment& environment = {});
};

}  // namespace quarvel
