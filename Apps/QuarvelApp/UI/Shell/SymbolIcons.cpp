/*
 * Turns symbol names into icons through a fixed table, trying icon theme names first and a
 * standard icon of the style last. SymbolIcons::icon is the way in: it checks that the cache still
 * belongs to the current themes and style, then looks up what is absent. prepareThemes may change
 * the theme name, and the next icon call notices that by itself. The cache takes no lock, so icons
 * are to be fetched on the GUI thread only.
 */
#include "UI/Shell/SymbolIcons.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPointer>

#include <algorithm>

namespace quarvel {
namespace {

using SP = QStyle::StandardPixmap;

// Theme names are those that exist as bitmaps in common themes (Adwaita,
// Breeze, hicolor): icons only drawn as SVG need a plug-in Debian's Qt
// base does not ship.
constexpr SymbolIcons::Entry entries[] = {
    {"internaldrive", {"drive-harddisk", "drive-harddisk-system"}, SP::SP_DriveHDIcon},
    {"memorychip", {"media-flash", "computer"}, SP::SP_ComputerIcon},
    {"waveform.path.ecg", {"utilities-system-monitor", "system-run"}, SP::SP_ComputerIcon},
    {"folder", {"folder"}, SP::SP_DirIcon},
    {"doc", {"text-x-generic"}, SP::SP_FileIcon},
    {"trash", {"user-trash"}, SP::SP_TrashIcon},
    {"square.grid.2x2",
     {"view-app-grid", "applications-other", "view-grid"},
     SP::SP_FileDialogListView},
    {"square.stack", {"edit-copy", "view-paged"}, SP::SP_FileDialogDetailedView},
    {"clock", {"appointment-soon", "document-open-recent", "alarm"}, SP::SP_BrowserReload},
    {"command", {"preferences-desktop-keyboard", "input-keyboard"}, SP::SP_CommandLink},
    {"bubble.left", {"user-available", "mail-unread"}, SP::SP_MessageBoxInformation},
    {"message", {"mail-message-new", "mail-unread"}, SP::SP_MessageBoxInformation},
    {"shippingbox", {"package-x-generic"}, SP::SP_DriveFDIcon},
    {"globe", {"web-browser", "applications-internet", "network-workgroup"}, SP::SP_DriveNetIcon},
    {"terminal", {"utilities-terminal"}, SP::SP_ComputerIcon},
    {"cup.and.saucer", {"applications-development"}, SP::SP_FileIcon},
    {"testtube.2", {"applications-science"}, SP::SP_FileIcon},
    {"lock", {"changes-prevent", "system-lock-screen"}, SP::SP_MessageBoxWarning},
    // Marks what is kept or blocked: never a check mark, which would read as done.
    {"lock.shield",
     {"security-high", "channel-secure", "changes-prevent"},
     SP::SP_MessageBoxInformation},
    {"checkmark.shield", {"security-high"}, SP::SP_DialogApplyButton},
    {"exclamationmark.shield", {"security-low"}, SP::SP_MessageBoxWarning},
    {"exclamationmark.triangle", {"dialog-warning"}, SP::SP_MessageBoxWarning},
    {"exclamationmark.circle", {"dialog-warning"}, SP::SP_MessageBoxWarning},
    {"info.circle", {"dialog-information", "help-about"}, SP::SP_MessageBoxInformation},
    {"checkmark.circle", {"emblem-default", "emblem-ok"}, SP::SP_DialogApplyButton},
    {"checkmark.circle.fill", {"emblem-ok-symbolic", "emblem-default"}, SP::SP_DialogApplyButton},
    {"stethoscope", {"utilities-system-monitor", "applications-system"}, SP::SP_ComputerIcon},
    {"clock.badge.exclamationmark",
     {"appointment-missed", "dialog-warning"},
     SP::SP_MessageBoxWarning},
    {"chevron.left", {"go-previous"}, SP::SP_ArrowBack},
    {"chevron.right", {"go-next"}, SP::SP_ArrowForward},
    {"arrow.clockwise", {"view-refresh"}, SP::SP_BrowserReload},
    {"pause.circle", {"media-playback-pause"}, SP::SP_MediaPause},
    {"stop.circle", {"media-playback-stop"}, SP::SP_MediaStop},
    {"cross.case.fill", {"applications-utilities", "applications-system"}, SP::SP_ComputerIcon},
    {"sparkles", {"starred", "emblem-favorite"}, SP::SP_DialogYesButton},
    {"gearshape", {"preferences-system", "emblem-system"}, SP::SP_FileDialogDetailedView},
};

// A linear search that returns a pointer into the constant table, valid for the whole run, or null
// for an unknown symbol. If a symbol stood in the table twice, the first entry would win.
const SymbolIcons::Entry* find(std::string_view symbol) {
  auto found = std::find_if(std::begin(entries), std::end(entries),
                            [symbol](const auto& entry) { return entry.symbol == symbol; });
  return found == std::end(entries) ? nullptr : &*found;
}

// Gives a null icon when there is no application style; lookUp tests for that.
QIcon styleIcon(SP pixmap) {
  QStyle* style = QApplication::style();
  return style != nullptr ? style->standardIcon(pixmap) : QIcon();
}

// Where icons are looked up: the themes, where they are, and the style.
struct IconSource {
  QString theme;
  QString fallbackTheme;
  QStringList searchPaths;
  // A QPointer turns null when its style is destroyed, so a new style that happens to get the same
  // address still compares as different and empties the cache.
  QPointer<QStyle> style;
  // Compares all the fields above, so a field added here also becomes a reason to empty the cache.
  bool operator==(const IconSource&) const = default;

  static IconSource current() {
    return {QIcon::themeName(), QIcon::fallbackThemeName(), QIcon::themeSearchPaths(),
            QApplication::style()};
  }
};

// The icons already looked up, for the source they came from. Without a
// theme every look-up decodes the style's images again, and a list draws
// one icon a row.
struct IconCache {
  IconSource source;
  QHash<QString, QIcon> icons;
};

IconCache& iconCache() {
  // Never deleted, so no icon is destroyed among the static objects after the application has
  // gone. The initialiser runs once, which also registers the clean-up once.
  static IconCache* cache = [] {
    auto* made = new IconCache;
    // Emptied with the application, before the images' system goes.
    qAddPostRoutine([] { iconCache().icons.clear(); });
    return made;
  }();
  return *cache;
}

QIcon lookUp(std::string_view symbol) {
  const SymbolIcons::Entry* entry = find(symbol);
  if (entry != nullptr) {
    for (std::string_view name : entry->themeNames) {
      // Entries with fewer than three names are filled up with empty ones. "folder" has one name,
      // so its loop ends at the second.
      if (name.empty()) break;
      const auto themeName = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
      // Asking first is what lets the next name have its turn. For "clock" that means
      // appointment-soon, document-open-recent, alarm, and only then the style's SP_BrowserReload.
      if (QIcon::hasThemeIcon(themeName)) return QIcon::fromTheme(themeName);
    }
  }
  QIcon fallback = styleIcon(entry != nullptr ? entry->fallback : SP::SP_FileIcon);
  // A style may have no picture for the chosen fallback, so the plain file icon is tried as the
  // last step.
  if (fallback.isNull()) fallback = styleIcon(SP::SP_FileIcon);
  return fallback;
}

}  // namespace

std::span<const SymbolIcons::Entry> SymbolIcons::table() {
  return entries;
}

bool SymbolIcons::knows(std::string_view symbol) {
  return find(symbol) != nullptr;
}

QIcon SymbolIcons::icon(std::string_view symbol) {
  IconCache& cache = iconCache();
  // Compared on every call, so a change of theme, search path or style needs no notification. The
  // old icons must go before the new source is recorded, or they would pass for icons of the new
  // one.
  if (IconSource source = IconSource::current(); !(source == cache.source)) {
    cache.icons.clear();
    cache.source = std::move(source);
  }
  const auto key = QString::fromLatin1(symbol.data(), static_cast<qsizetype>(symbol.size()));
  auto found = cache.icons.constFind(key);
  // Unknown symbols are stored as well, under their own name, so the generic icon is looked up
  // once for each of them.
  if (found == cache.icons.cend()) found = cache.icons.insert(key, lookUp(symbol));
  // Returned by value: QIcon shares its data, so the caller's icon survives a later clearing of
  // the cache.
  return *found;
}

void SymbolIcons::prepareThemes() {
  const QString current = QIcon::themeName();
  // A theme chosen by the desktop is left alone. The name hicolor counts as no choice, since it is
  // the base theme that others fall back to.
  if (!current.isEmpty() && current != QLatin1String("hicolor")) return;
  for (const QString& path : QIcon::themeSearchPaths()) {
    // A theme is recognised by its index.theme, so a bare directory is not enough. If no search
    // path has the file, the theme name stays as it was and icons come from the style.
    if (QFileInfo::exists(QDir(path).filePath(QStringLiteral("Adwaita/index.theme")))) {
      QIcon::setThemeName(QStringLiteral("Adwaita"));
      return;
    }
  }
}

}  // namespace quarvel
