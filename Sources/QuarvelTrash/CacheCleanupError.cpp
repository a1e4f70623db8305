/*
 * Turns clean-up errors into fixed names and back by scanning one shared table, so both directions
 * agree.
 */
#include "QuarvelTrash/CacheCleanupError.h"

#include <array>
#include <utility>

namespace quarvel {
namespace {

// The size is written out: an entry too many does not compile, while one too few leaves an empty
// name paired with the enum's first value.
constexpr std::array<std::pair<CacheCleanupError, std::string_view>, 10> names = {{
    {CacheCleanupError::protected_, "protected"},
    {CacheCleanupError::nothingToClean, "nothingToClean"},
    {CacheCleanupError::incomplete, "incomplete"},
    {CacheCleanupError::changed, "changed"},
    {CacheCleanupError::inUse, "inUse"},
    {CacheCleanupError::activityUnknown, "activityUnknown"},
    {CacheCleanupError::permissions, "permissions"},
    {CacheCleanupError::budget, "budget"},
    {CacheCleanupError::recoveryFolder, "recoveryFolder"},
    {CacheCleanupError::journal, "journal"},
}};

}  // namespace

std::string_view toString(CacheCleanupError error) {
  for (const auto& [value, name] : names) {
    if (value == error) return name;
  }
  // Reached only by a value that the table lacks.
  return "changed";
}

std::optional<CacheCleanupError> cacheCleanupErrorFromString(std::string_view text) {
  for (const auto& [value, name] : names) {
    if (name == text) return value;
  }
  // The match is exact, so "Budget" gives none.
  return std::nullopt;
}

}  // namespace quarvel
