#pragma once

namespace quarvel {

// The advanced switches of a Trash review, both off unless the user turns
// them on for the folder at hand.
struct TrashAdvancedOptions {
  bool includeProjectItems = false;
  bool allowOwnedSharedWrite = false;

  bool operator==(const TrashAdvancedOptions&) const = default;
};

}  // namespace quarvel
