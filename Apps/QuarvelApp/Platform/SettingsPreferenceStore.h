#pragma once

#include <QString>

#include <mutex>

#include "QuarvelCore/PreferenceStore.h"

namespace quarvel {

// The user's preferences in one INI file, by default
// ~/.config/Quarvel/Quarvel.conf ($XDG_CONFIG_HOME when set).
class SettingsPreferenceStore final : public PreferenceStore {
 public:
  explicit SettingsPreferenceStore(QString filePath);

  static QString defaultFilePath();

  std::optional<std::string> get(std::string_view key) const override;
  void set(std::string_view key, std::string_view value) override;
  void remove(std::string_view key) override;

  const QString& filePath() const { return filePath_; }

 private:
  QString filePath_;
  // QSettings objects are reentrant but not shareable between threads, so
  // each call works on its own under one lock and writes before returning.
  mutable std::mutex mutex_;
};

}  // namespace quarvel
