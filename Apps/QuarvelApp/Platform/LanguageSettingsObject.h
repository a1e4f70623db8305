#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <string_view>

#include "QuarvelLocalization/LanguageSettings.h"

namespace quarvel {

// The language settings as a Qt object: views connect to its signals and
// rebuild their texts. Main thread only, like the settings themselves.
class LanguageSettingsObject : public QObject {
  Q_OBJECT

 public:
  explicit LanguageSettingsObject(std::unique_ptr<LanguageSettings> settings,
                                  QObject* parent = nullptr);
  // The production settings over a preference store.
  explicit LanguageSettingsObject(std::shared_ptr<PreferenceStore> defaults,
                                  QObject* parent = nullptr);
  ~LanguageSettingsObject() override;

  LanguageSettings& settings() { return *settings_; }
  AppLanguage selection() const { return settings_->selection(); }
  const Localizer& localizer() const { return settings_->localizer(); }
  // The English flag of inline text pairs: false exactly for Spanish.
  bool english() const { return settings_->localizer().languageCode() != "es"; }
  // The catalog text of a key in the current language.
  QString text(std::string_view key) const;

  void select(AppLanguage selection) { settings_->select(selection); }
  void refreshSystem() { settings_->refreshSystem(); }

 signals:
  void selectionChanged();
  void localizerChanged();

 private:
  std::unique_ptr<LanguageSettings> settings_;
  LanguageSettings::ListenerID listener_;
};

}  // namespace quarvel
