#pragma once

#include <cstdint>
#include <vector>

#include "QuarvelCore/Uuid.h"
#include "QuarvelEngine/FileIdentity.h"
#include "QuarvelTrash/TrashAdvancedOptions.h"
#include "QuarvelTrash/TrashDemoScope.h"
#include "QuarvelTrash/TrashReviewFailure.h"
#include "QuarvelTrash/TrashReviewItem.h"

namespace quarvel {

// One reviewed selection: what may leave, what may not and why, and the
// exceptions accepted for it. Execution, backup and deletion act on its ready
// items only, after proving the scope and each item again.
struct TrashReviewPlan {
  Uuid id;  // new for every plan
  TrashDemoScope scope;
  FileIdentity rootIdentity;  // the scope root when the plan was made
  // Ready items: picked folders first, then picked files, each in the order given.
  std::vector<TrashReviewItem> items;
  // Refused entries, in the order they were examined.
  std::vector<TrashReviewFailure> blocked;
  TrashAdvancedOptions options;

  // Ready items that hold an accepted exception; the review sheet asks for a
  // separate acceptance when there is one.
  std::int64_t exceptionalItemCount() const;
};

}  // namespace quarvel
