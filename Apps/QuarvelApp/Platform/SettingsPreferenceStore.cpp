/*
 * Keeps string preferences in an INI file, with a fresh QSettings for each call under the store's
 * mutex. Writers sync before returning, so a later read finds the new value in the file.
 */
#include "Platform/SettingsPreferenceStore.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace quarvel {
namespace {

// A string_view may lack a terminating zero, so its size is passed too.
QString qt(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

SettingsPreferenceStore::SettingsPreferenceStore(QString filePath)
    : filePath_(std::move(filePath)) {}

QString SettingsPreferenceStore::defaultFilePath() {
  // The generic location doesn't depend on the application name set in Qt, so the path is the same
  // before and after that is set.
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
      .filePath(QStringLiteral("Quarvel/Quarvel.conf"));
}

std::optional<std::string> SettingsPreferenceStore::get(std::string_view key) const {
  std::lock_guard lock(mutex_);
  QSettings settings(filePath_, QSettings::IniFormat);
  const QVariant value = settings.value(qt(key));
  // Only a missing key gives nullopt; a key stored with an empty text gives an empty string.
  if (!value.isValid()) return std::nullopt;
  return value.toString().toStdString();
}

void SettingsPreferenceStore::set(std::string_view key, std::string_view value) {
  std::lock_guard lock(mutex_);
  QSettings settings(filePath_, QSettings::IniFormat);
  settings.setValue(qt(key), qt(value));
  settings.sync();
}

void SettingsPreferenceStore::remove(std::string_view key) {
  std::lock_guard lock(mutex_);
  QSettings settings(filePath_, QSettings::IniFormat);
  settings.remove(qt(key));
  settings.sync();
}

}  // namespace quarvel
