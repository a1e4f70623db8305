#pragma once

#include <optional>
#include <set>
#include <string>

namespace quarvel {

// How the read after a clean-up compares with the paths it confirmed moved.
struct CleanupRefreshSummary {
  // Cleanable paths of the new read that were not among the moved ones:
  // other items that remain.
  int different = 0;
  // Moved paths that the new read finds cleanable again: they hold data again.
  int returnedPaths = 0;

  bool operator==(const CleanupRefreshSummary&) const = default;

  // Nothing when nothing was moved; `current` is every cleanable path of the
  // new read (its plans' items and its markers).
  static std::optional<CleanupRefreshSummary> compare(const std::set<std::string>& moved,
                                                      const std::set<std::string>& current);
};

}  // namespace quarvel
