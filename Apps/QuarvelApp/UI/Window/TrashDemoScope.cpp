/*
 * Decides from the Info.plist switches whether a sandbox scope exists and whether a chosen folder
 * is its root. Each condition that fails gives no scope at all, never a partial one.
 */
#include "UI/Window/TrashDemoScope.h"

#include <QDir>

#include <cctype>

#include "App/AppInfo.h"

namespace quarvel {

bool isUuidText(const QString& text) {
  if (text.size() != 36) return false;
  for (qsizetype index = 0; index < text.size(); ++index) {
    const QChar character = text[index];
    if (index == 8 || index == 13 || index == 18 || index == 23) {
      if (character != QLatin1Char('-')) return false;
    } else if (character.unicode() > 0x7F || !std::isxdigit(character.unicode())) {
      // The ASCII check has to come first: isxdigit() is only defined for values that fit an
      // unsigned char, and a QChar can hold up to 0xFFFF.
      return false;
    }
  }
  return true;
}

std::optional<TrashDemoScope> TrashDemoScope::configured(const AppInfo& info) {
  if (!info.localValidation()) return std::nullopt;
  const auto root = info.text("QuarvelTrashDemoRoot");
  const auto token = info.text("QuarvelTrashDemoToken");
  if (!root || !token || root->empty()) return std::nullopt;
  const QString tokenText = QString::fromStdString(*token);
  if (!isUuidText(tokenText)) return std::nullopt;
  return TrashDemoScope{QString::fromStdString(*root), tokenText, false, false, QDir::homePath()};
}

std::optional<TrashDemoScope> TrashDemoScope::selection(const AppInfo& info,
                                                        const std::optional<QString>& folder) {
  if (!folder) return std::nullopt;
  auto sandbox = configured(info);
  // cleanPath() evens out the spelling, so "/tmp/demo/" and "/tmp/x/../demo" both match a root of
  // "/tmp/demo".
  if (sandbox && QDir::cleanPath(sandbox->root) == QDir::cleanPath(*folder)) return sandbox;
  return std::nullopt;
}

}  // namespace quarvel
