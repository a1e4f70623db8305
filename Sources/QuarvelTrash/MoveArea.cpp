/*
 * Maps each move area to the text that stands for it in a journal record and back, through one
 * table, so that both directions agree.
 */
#include "QuarvelTrash/MoveArea.h"

#include <array>
#include <utility>

namespace quarvel {
namespace {

constexpr std::array<std::pair<MoveArea, std::string_view>, 6> areaNames{{
    {MoveArea::trashReview, "trash-review"},
    {MoveArea::cacheCleanup, "cache-cleanup"},
    {MoveArea::maven, "maven"},
    {MoveArea::applications, "applications"},
    {MoveArea::codex, "codex"},
    {MoveArea::deleteWithBackup, "delete-with-backup"},
}};

}  // namespace

std::string_view toString(MoveArea area) {
  for (const auto& [value, name] : areaNames) {
    if (value == area) return name;
  }
  return "trash-review";
}

std::optional<MoveArea> moveAreaFromString(std::string_view text) {
  for (const auto& [value, name] : areaNames) {
    if (name == text) return value;
  }
  // Matching is exact, so "Maven" gives none, and MoveRecord::fromJson then refuses the whole
  // record.
  return std::nullopt;
}

}  // namespace quarvel
