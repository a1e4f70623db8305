/*
 * Maps providers to text and back through one table, so the two directions cannot drift apart.
 */
#include "QuarvelCacheCleanup/CacheProvider.h"

#include <array>
#include <utility>

namespace quarvel {
namespace {

// A provider added to the enum needs a row here; without one, `toString` falls through to "pip".
constexpr std::array<std::pair<CacheProvider, std::string_view>, 4> names{{
    {CacheProvider::pip, "pip"},
    {CacheProvider::chrome, "chrome"},
    {CacheProvider::brave, "brave"},
    {CacheProvider::java, "java"},
}};

}  // namespace

std::string_view toString(CacheProvider provider) {
  for (const auto& [value, name] : names) {
    if (value == provider) return name;
  }
  return "pip";
}

std::optional<CacheProvider> cacheProviderFromString(std::string_view text) {
  for (const auto& [value, name] : names) {
    if (name == text) return value;
  }
  return std::nullopt;
}

}  // namespace quarvel
