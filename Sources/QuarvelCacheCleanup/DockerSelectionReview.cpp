/*
 * Splits a selection into ready and blocked images by looking each one up in a fresh inventory.
 */
#include "QuarvelCacheCleanup/DockerSelectionReview.h"

#include <algorithm>

namespace quarvel {

DockerSelectionReview DockerSelectionReview::prepare(const std::vector<DockerImage>& selected,
                                                     const DockerInventory& fresh) {
  DockerSelectionReview review;
  for (const DockerImage& image : selected) {
    // Tested first, so an image that differs from its fresh entry is reported as changed even when
    // a container refers to it.
    if (std::find(fresh.images.begin(), fresh.images.end(), image) == fresh.images.end()) {
      review.blocked.emplace_back(image, changedReason);
    } else if (fresh.references(image)) {
      review.blocked.emplace_back(image, referencedReason);
    } else {
      review.ready.push_back(image);
    }
  }
  return review;
}

}  // namespace quarvel
