#pragma once

#include <string>
#include <utility>
#include <vector>

#include "QuarvelCacheCleanup/DockerImage.h"
#include "QuarvelCacheCleanup/DockerInventory.h"

namespace quarvel {

// A selection of images checked against a fresh inventory: what could be
// removed, and what may not with its reason, both in the selection's order.
// Nothing is removed.
struct DockerSelectionReview {
  static constexpr const char* changedReason = "changed";
  static constexpr const char* referencedReason = "referenced";

  std::vector<DockerImage> ready;
  std::vector<std::pair<DockerImage, std::string>> blocked;

  bool operator==(const DockerSelectionReview&) const = default;

  // "changed" when the fresh inventory has no equal image (same id, tags and
  // size), else "referenced" when a container uses it, else ready.
  static DockerSelectionReview prepare(const std::vector<DockerImage>& selected,
                                       const DockerInventory& fresh);
};

}  // namespace quarvel
