#pragma once

#include <optional>
#include <string_view>

namespace quarvel {

// Why a cache clean-up unit is blocked or its move failed. The careful
// capture keeps one that a caller's function failed with, and reports every
// other failure as `changed`. It carries no text: the screens give each case
// its message.
enum class CacheCleanupError {
  protected_,      // outside the allow-list, or not a kind of entry clean-up may touch
  nothingToClean,  // the row holds no item to move
  incomplete,      // the measurement of the row is not usable
  changed,         // the file system no longer matches what was measured or reviewed
  inUse,           // the owning application or a process of the user is using it
  activityUnknown,  // whether it is in use could not be told
  permissions,     // an ownership, permission, flag, device or volume rule failed
  budget,          // a size, depth or time limit was reached
  recoveryFolder,  // an interrupted move left a staging folder beside the items
  journal,         // the move journal took no record of the move, so it never started
};

// The case's name ("protected" for protected_), for test output and the
// probe; never shown to the user.
std::string_view toString(CacheCleanupError error);
std::optional<CacheCleanupError> cacheCleanupErrorFromString(std::string_view text);

}  // namespace quarvel
