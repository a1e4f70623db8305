#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

// What the inventory reads of a desktop entry (the freedesktop.org Desktop
// Entry format). Parsed from bytes already read, never from a path.
struct DesktopEntry {
  bool application = false;  // Type=Application, neither Hidden nor NoDisplay
  bool hasKeys = false;      // its [Desktop Entry] group holds a key
  std::optional<std::string> name;
  std::optional<std::string> appImageVersion;  // X-AppImage-Version
  // The program of the launch line (its first word) and TryExec.
  std::optional<std::string> program;
  std::optional<std::string> tryExec;
  // The launch line opens a browser's web app (an --app-id= argument).
  bool launchesWebApp = false;

  // None when the bytes are not a key file with a [Desktop Entry] group.
  // `spanish` reads Name[es] where there is one.
  static std::optional<DesktopEntry> parse(std::string_view bytes, bool spanish);
};

}  // namespace quarvel
