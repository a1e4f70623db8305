#pragma once

#include <optional>
#include <string_view>

namespace quarvel {

// The owner of an allow-listed cache: whose activity blocks its clean-up.
enum class CacheProvider { pip, chrome, brave, java };

std::string_view toString(CacheProvider provider);

// Exactly the four raw values; anything else is no provider.
std::optional<CacheProvider> cacheProviderFromString(std::string_view text);

}  // namespace quarvel
