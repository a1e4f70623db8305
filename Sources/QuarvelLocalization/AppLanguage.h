#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace quarvel {

// The user's language choice. The raw values of spanish and english are also
// the catalog's language codes.
enum class AppLanguage { system, spanish, english };

// In picker order.
inline constexpr std::array<AppLanguage, 3> allAppLanguages{
    AppLanguage::system, AppLanguage::spanish, AppLanguage::english};

// "system", "es" or "en".
std::string_view toString(AppLanguage language);

// Accepts exactly "system", "es" and "en" (case-sensitive).
std::optional<AppLanguage> appLanguageFromString(std::string_view text);

}  // namespace quarvel
