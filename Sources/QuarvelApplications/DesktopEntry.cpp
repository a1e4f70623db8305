/*
 * Reads a desktop entry from memory with GLib's key file parser. The bytes are loaded once, then
 * each wanted key is looked up in the one group; a missing key leaves its field empty or false
 * instead of failing the parse. Strings that GLib allocates are copied and freed at once, so the
 * result owns what it holds.
 */
#include "QuarvelApplications/DesktopEntry.h"

#include <glib.h>

#include <memory>

namespace quarvel {
namespace {

constexpr const char* group = "Desktop Entry";

struct KeyFileFree {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};

// Takes over a string GLib allocated, which the caller must not use or free afterwards. Null,
// GLib's answer for a missing key, becomes none.
std::optional<std::string> taken(gchar* text) {
  if (text == nullptr) return std::nullopt;
  std::string copy(text);
  g_free(text);
  return copy;
}

// A missing key or a value that is no boolean reads as false.
bool flag(GKeyFile* file, const char* key) {
  return g_key_file_get_boolean(file, group, key, nullptr) != FALSE;
}

}  // namespace

std::optional<DesktopEntry> DesktopEntry::parse(std::string_view bytes, bool spanish) {
  std::unique_ptr<GKeyFile, KeyFileFree> file(g_key_file_new());
  // Every translation is kept: otherwise only those of this process's own
  // locale would survive, whatever language the reading asks for.
  if (!g_key_file_load_from_data(file.get(), bytes.data(), bytes.size(),
                                 G_KEY_FILE_KEEP_TRANSLATIONS, nullptr) ||
      !g_key_file_has_group(file.get(), group)) {
    return std::nullopt;
  }
  DesktopEntry entry;
  gsize keys = 0;
  g_strfreev(g_key_file_get_keys(file.get(), group, &keys, nullptr));
  entry.hasKeys = keys > 0;
  const auto type = taken(g_key_file_get_string(file.get(), group, "Type", nullptr));
  entry.application =
      type == "Application" && !flag(file.get(), "Hidden") && !flag(file.get(), "NoDisplay");
  entry.name =
      taken(spanish ? g_key_file_get_locale_string(file.get(), group, "Name", "es", nullptr)
                    : g_key_file_get_string(file.get(), group, "Name", nullptr));
  entry.appImageVersion =
      taken(g_key_file_get_string(file.get(), group, "X-AppImage-Version", nullptr));
  entry.tryExec = taken(g_key_file_get_string(file.get(), group, "TryExec", nullptr));
  if (auto exec = taken(g_key_file_get_string(file.get(), group, "Exec", nullptr))) {
    // Only split into words as a shell would; nothing is ever run.
    gint count = 0;
    gchar** words = nullptr;
    // "chromium --app-id=abc" gives the program "chromium" and sets launchesWebApp. A line with an
    // unclosed quote cannot be split: both fields stay unset, the entry is still returned, and
    // words stays null, which g_strfreev accepts.
    if (g_shell_parse_argv(exec->c_str(), &count, &words, nullptr) && count > 0) {
      entry.program = words[0];
      for (gint index = 1; index < count; ++index) {
        if (std::string_view(words[index]).starts_with("--app-id=")) entry.launchesWebApp = true;
      }
    }
    g_strfreev(words);
  }
  return entry;
}

}  // namespace quarvel
