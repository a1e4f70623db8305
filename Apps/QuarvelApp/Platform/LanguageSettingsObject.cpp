/*
 * Forwards the change callback of the LanguageSettings it owns as two Qt signals and hands out
 * catalog texts as QString. A changed selection raises one signal, another kind of change the
 * other.
 */
#include "Platform/LanguageSettingsObject.h"

namespace quarvel {

LanguageSettingsObject::LanguageSettingsObject(std::unique_ptr<LanguageSettings> settings,
                                               QObject* parent)
    : QObject(parent), settings_(std::move(settings)) {
  listener_ = settings_->addListener([this](LanguageSettings::Change change) {
    if (change == LanguageSettings::Change::selection) {
      emit selectionChanged();
    } else {
      emit localizerChanged();
    }
  });
}

// Delegates to the constructor above, so the listener is registered in one place.
LanguageSettingsObject::LanguageSettingsObject(std::shared_ptr<PreferenceStore> defaults,
                                               QObject* parent)
    : LanguageSettingsObject(std::make_unique<LanguageSettings>(std::move(defaults)), parent) {}

LanguageSettingsObject::~LanguageSettingsObject() {
  // The callback captures `this`, so it is withdrawn before the settings are released.
  settings_->removeListener(listener_);
}

QString LanguageSettingsObject::text(std::string_view key) const {
  return QString::fromStdString(settings_->localizer().text(key));
}

}  // namespace quarvel
