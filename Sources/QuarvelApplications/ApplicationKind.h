#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace quarvel {

// What an installed item is: an application (a bundle, a desktop entry or an
// AppImage), a browser web-app shortcut, one installed version of a Homebrew
// formula, or a Homebrew cask whose application was not found.
enum class ApplicationKind { mac, web, formula, cask };

inline constexpr std::array<ApplicationKind, 4> allApplicationKinds{
    ApplicationKind::mac, ApplicationKind::web, ApplicationKind::formula, ApplicationKind::cask};

std::string_view toString(ApplicationKind kind);

// Accepts exactly "mac", "web", "formula" and "cask" (case-sensitive).
std::optional<ApplicationKind> applicationKindFromString(std::string_view text);

}  // namespace quarvel
