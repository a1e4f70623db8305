#pragma once

#include <optional>
#include <string_view>

namespace quarvel {

// The part of the app a careful move was made for; written into the move's
// journal record so that a person knows where an interrupted one came from.
enum class MoveArea {
  trashReview,       // "trash-review": the Trash review of a personal folder
  cacheCleanup,      // "cache-cleanup": pip, browser and other caches
  maven,             // "maven": the verified Maven batch
  applications,      // "applications": application removal
  codex,             // "codex": the Codex project move
  deleteWithBackup,  // "delete-with-backup": deletion after a verified backup
};

std::string_view toString(MoveArea area);
std::optional<MoveArea> moveAreaFromString(std::string_view text);

}  // namespace quarvel
