/*
 * Maps each shortcut to its identifier, its catalog key, its displayed keys and its key sequence.
 * Parsing and catalogKey both build on toString, while keyText and keySequence are separate tables
 * that have to name the same keys.
 */
#include "UI/Keyboard/AppKeyboardShortcut.h"

namespace quarvel {

std::string_view toString(AppKeyboardShortcut shortcut) {
  switch (shortcut) {
    case AppKeyboardShortcut::guide: return "guide";
    case AppKeyboardShortcut::history: return "history";
    case AppKeyboardShortcut::report: return "report";
    case AppKeyboardShortcut::saveReading: return "saveReading";
    case AppKeyboardShortcut::clearComparison: return "clearComparison";
  }
  // Reached only by a value without a case above; an enumerator added without one would read as
  // "guide".
  return "guide";
}

// Searches the array through toString, so a new enumerator must also be added to
// allAppKeyboardShortcuts to be found. Empty or unknown text gives nullopt.
std::optional<AppKeyboardShortcut> appKeyboardShortcutFromString(std::string_view raw) {
  for (AppKeyboardShortcut shortcut : allAppKeyboardShortcuts) {
    if (toString(shortcut) == raw) return shortcut;
  }
  return std::nullopt;
}

QString keyText(AppKeyboardShortcut shortcut) {
  switch (shortcut) {
    case AppKeyboardShortcut::guide: return QStringLiteral("\u2318/");
    case AppKeyboardShortcut::history: return QStringLiteral("\u21E7\u2318H");
    case AppKeyboardShortcut::report: return QStringLiteral("\u2318E");
    case AppKeyboardShortcut::saveReading: return QStringLiteral("\u21E7\u2318S");
    case AppKeyboardShortcut::clearComparison: return QStringLiteral("\u21E7\u2318K");
  }
  return {};
}

// For example, report gives "keyboard.report".
std::string catalogKey(AppKeyboardShortcut shortcut) {
  return "keyboard." + std::string(toString(shortcut));
}

// Change this together with keyText: history is Shift, Command and H there, and CTRL, SHIFT and
// Key_H here.
QKeySequence keySequence(AppKeyboardShortcut shortcut) {
  switch (shortcut) {
    case AppKeyboardShortcut::guide: return QKeySequence(Qt::CTRL | Qt::Key_Slash);
    case AppKeyboardShortcut::history: return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H);
    case AppKeyboardShortcut::report: return QKeySequence(Qt::CTRL | Qt::Key_E);
    case AppKeyboardShortcut::saveReading: return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S);
    case AppKeyboardShortcut::clearComparison:
      return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K);
  }
  return {};
}

}  // namespace quarvel
