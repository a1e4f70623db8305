#pragma once

#include <QIcon>
#include <QStyle>

#include <array>
#include <span>
#include <string_view>

namespace quarvel {

// The one table from the system symbol names the screens use ("trash",
// "internaldrive", …) to icons: freedesktop theme names first, then a
// standard icon of the style, so that no symbol is ever drawn blank.
class SymbolIcons {
 public:
  struct Entry {
    std::string_view symbol;
    std::array<std::string_view, 3> themeNames;  // tried in order; empty ends the list
    QStyle::StandardPixmap fallback;
  };

  static std::span<const Entry> table();
  static bool knows(std::string_view symbol);

  // Never null: an unknown symbol gets a generic icon.
  static QIcon icon(std::string_view symbol);

  // Where the desktop names no icon theme (a bare X server, for one), looks
  // names up in Adwaita when that theme is installed.
  static void prepareThemes();
};

}  // namespace quarvel
