#pragma once

#include <QKeySequence>
#include <QString>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quarvel {

// The application shortcuts that the keyboard guide documents, in the
// guide's order. The raw value is also the identifier.
enum class AppKeyboardShortcut { guide, history, report, saveReading, clearComparison };

inline constexpr std::array allAppKeyboardShortcuts = {
    AppKeyboardShortcut::guide, AppKeyboardShortcut::history, AppKeyboardShortcut::report,
    AppKeyboardShortcut::saveReading, AppKeyboardShortcut::clearComparison};

std::string_view toString(AppKeyboardShortcut shortcut);
// Exactly the five raw values, case-sensitive.
std::optional<AppKeyboardShortcut> appKeyboardShortcutFromString(std::string_view raw);

// The keys as the catalog writes them ("⇧⌘H"); shown through nativeKeyText.
QString keyText(AppKeyboardShortcut shortcut);
// "keyboard." followed by the raw value.
std::string catalogKey(AppKeyboardShortcut shortcut);
// The same keys for attaching the shortcut (Command is Ctrl here).
QKeySequence keySequence(AppKeyboardShortcut shortcut);

}  // namespace quarvel
