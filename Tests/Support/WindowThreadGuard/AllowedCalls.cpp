// The one list of calls the window's thread may make in the guard's scope,
// each by the library or function that makes it and why it may. Anything
// not here that reads the user's places, /proc or a local socket on the
// window's thread fails its test.

#include <algorithm>
#include <string>
#include <vector>

#include "Support/WindowThreadGuard.h"

namespace quarvel::testing {

// Matches the stack of a watched call against a fixed table of exceptions. The table is built on
// first use, and allowedBy() compares it with two views of the same stack: the file names of its
// objects and its demangled function names, both prepared by callerStack(). In judge(), a hit lets
// the call pass and its raw stack is remembered, while null leads to a report. Table names are
// prefixes, so an entry must begin just as the object or demangled function name does.
const std::vector<AllowedCall>& allowedCalls() {
  using Kind = AllowedCall::Kind;
  // Built once and then constant, so the pointers allowedBy() returns into it stay valid while the
  // program runs.
  static const std::vector<AllowedCall> list = {
      {Kind::library, "libfontconfig.so",
       "Qt's text needs fontconfig, which reads the user's font configuration and cache "
       "(~/.config/fontconfig, ~/.cache/fontconfig, ~/.fonts) the first time a font is "
       "asked for; there is no font without it, and Qt gives no way to do it elsewhere"},
      {Kind::function, "QIcon::fromTheme",
       "the icon theme lookup of SymbolIcons: Qt looks for the named icon in the themes' "
       "folders, the user's ~/.local/share/icons and ~/.icons among them; it finds only icon "
       "files, and each name is looked up once and kept"},
      {Kind::function, "QIconLoader",
       "the same icon theme lookup, when Qt reads an icon file it found there at the first "
       "paint"},
      {Kind::function, "QIcon::pixmap",
       "drawing an icon that the theme lookup found: Qt reads its file once, at the first paint "
       "of that size"},
      {Kind::function, "QIcon::paint", "the same, when Qt paints the icon into a widget"},
      {Kind::function, "QFactoryLoader",
       "Qt's plugin lookup: the first use of a kind of plugin (accessibility, image formats, "
       "styles) lists the plugin folders, Qt's own and the program's folder; it reads no folder "
       "of the user's files, once per kind"},
      {Kind::function, "QSettings::",
       "the preferences file (~/.config/Quarvel/Quarvel.conf) and its lock file: read at "
       "start and written when a preference changes, as the app has always kept them"},
      {Kind::function, "QFileDialog",
       "Qt's own file dialog, where the desktop offers none of its own (and on the tests' "
       "offscreen platform): it looks at the folder it opens, the entries it shows and the name "
       "the user picks on the main thread, and Qt offers no way to move that elsewhere; the "
       "folder it lists is read on its own thread, and the app checks the chosen folder again "
       "in a task, within its grace"},
      {Kind::function, "QFileSystemModel",
       "the same dialog's model of the folder it shows, as the dialog asks it"},
      {Kind::function, "QTranslator::load",
       "Qt's own translations (qtbase_es.qm), read from Qt's installed folder when the "
       "language changes"},
      {Kind::function, "QDesktopServices::openUrl",
       "the desktop's handler for a folder, which revealInBackground runs on the main thread "
       "once its worker has checked the folder; it starts the handler and does not wait "
       "for it"},
      {Kind::function, "QDBusConnection::asyncCall",
       "the file manager's D-Bus call that revealInBackground makes on the main thread once "
       "its worker has connected the bus; it is sent without waiting for the answer"},
  };
  return list;
}

// The maker may sit anywhere in the stack, not just in the innermost frame, so calls made deep
// below an allowed function are covered too.
const AllowedCall* allowedBy(const std::vector<std::string>& frameObjects,
                             const std::vector<std::string>& frameNames) {
  for (const AllowedCall& allowed : allowedCalls()) {
    // A library entry covers whatever code runs in that object; a function entry looks at names
    // alone.
    const auto& frames =
        allowed.kind == AllowedCall::Kind::library ? frameObjects : frameNames;
    // A prefix is enough because real names carry more: "libfontconfig.so" matches
    // "libfontconfig.so.1", and "QIconLoader" matches each of that class's methods. The colons in
    // "QSettings::" keep out a class whose name merely starts with QSettings.
    const bool found = std::ranges::any_of(
        frames, [&](const std::string& frame) { return frame.starts_with(allowed.name); });
    // The first match in table order wins; judge() only asks whether there is one.
    if (found) return &allowed;
  }
  return nullptr;
}

}  // namespace quarvel::testing
