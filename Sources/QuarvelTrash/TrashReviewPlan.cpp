/*
 * Counts the ready items whose exception summary is not empty, afresh on each call.
 */
#include "QuarvelTrash/TrashReviewPlan.h"

#include <algorithm>

namespace quarvel {

std::int64_t TrashReviewPlan::exceptionalItemCount() const {
  return std::ranges::count_if(
      items, [](const TrashReviewItem& item) { return !item.exceptions.empty(); });
}

}  // namespace quarvel
