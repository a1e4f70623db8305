#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "QuarvelCore/PreferenceStore.h"
#include "QuarvelLocalization/AppLanguage.h"
#include "QuarvelLocalization/Localizer.h"

namespace quarvel {

// The user's language choice and the localizer that follows from it. Kept
// under "Quarvel.language" ("es" or "en"; absent when following the system).
// Used on the main thread only; listeners are told of every change.
class LanguageSettings {
 public:
  using PreferredLanguages = std::function<std::vector<std::string>()>;
  using Region = std::function<std::string()>;

  enum class Change { selection, localizer };
  using Listener = std::function<void(Change)>;
  using ListenerID = std::uint64_t;

  static constexpr std::string_view preferenceKey = "Quarvel.language";

  // The defaults read the preferred languages and the region from the process
  // environment, afresh at every rebuild.
  static PreferredLanguages systemPreferredLanguages();
  static Region systemRegion();

  // A stored "es" or "en" selects that language; anything else, or nothing,
  // follows the system.
  explicit LanguageSettings(std::shared_ptr<PreferenceStore> defaults,
                            PreferredLanguages preferredLanguages = systemPreferredLanguages(),
                            Region region = systemRegion());
  // Listeners usually hold a pointer to their settings: no copies.
  LanguageSettings(const LanguageSettings&) = delete;
  LanguageSettings& operator=(const LanguageSettings&) = delete;

  AppLanguage selection() const { return selection_; }
  const Localizer& localizer() const { return localizer_; }

  // Publishes the selection, stores it (removes the key for system), then
  // rebuilds the localizer.
  void select(AppLanguage selection);
  // Asks for the preferred languages and the region again and publishes a new
  // localizer, even when nothing changed. Call when the system locale may
  // have changed and when the app becomes active.
  void refreshSystem();

  ListenerID addListener(Listener listener);
  void removeListener(ListenerID id);

 private:
  void notify(Change change);

  std::shared_ptr<PreferenceStore> defaults_;
  PreferredLanguages preferredLanguages_;
  Region region_;
  AppLanguage selection_;
  Localizer localizer_;
  std::vector<std::pair<ListenerID, Listener>> listeners_;
  ListenerID nextListenerID_ = 1;
};

}  // namespace quarvel
