/*
 * Holds the language choice, keeps it in the preference store and rebuilds the localizer from it
 * and the two system queries. While listeners hear of a new selection, the store and the localizer
 * still have their former state; the localizer notice comes after both have been updated.
 */
#include "QuarvelLocalization/LanguageSettings.h"

#include <algorithm>
#include <utility>

#include "QuarvelLocalization/LanguageEnvironment.h"

namespace quarvel {

namespace {

AppLanguage storedSelection(const PreferenceStore& defaults) {
  std::optional<std::string> stored = defaults.get(LanguageSettings::preferenceKey);
  if (stored == "es") return AppLanguage::spanish;
  if (stored == "en") return AppLanguage::english;
  return AppLanguage::system;
}

}  // namespace

LanguageSettings::PreferredLanguages LanguageSettings::systemPreferredLanguages() {
  return [] { return preferredLanguages(processEnvironmentLookup()); };
}

LanguageSettings::Region LanguageSettings::systemRegion() {
  return [] { return regionCode(processEnvironmentLookup()); };
}

// Fields are initialised in the order the class declares them: selection_ reads defaults_, and
// localizer_ needs the three fields before it, so moving a declaration can break this. defaults
// must not be null.
LanguageSettings::LanguageSettings(std::shared_ptr<PreferenceStore> defaults,
                                   PreferredLanguages preferredLanguages, Region region)
    : defaults_(std::move(defaults)),
      preferredLanguages_(std::move(preferredLanguages)),
      region_(std::move(region)),
      selection_(storedSelection(*defaults_)),
      localizer_(selection_, preferredLanguages_(), region_()) {}

void LanguageSettings::select(AppLanguage selection) {
  selection_ = selection;
  notify(Change::selection);
  if (selection == AppLanguage::system) {
    defaults_->remove(preferenceKey);
  } else {
    defaults_->set(preferenceKey, toString(selection));
  }
  refreshSystem();
}

void LanguageSettings::refreshSystem() {
  // Assigned in place, so a reference obtained from localizer() stays valid and shows the new
  // language.
  localizer_ = Localizer(selection_, preferredLanguages_(), region_());
  notify(Change::localizer);
}

LanguageSettings::ListenerID LanguageSettings::addListener(Listener listener) {
  // Ids count up and are not reused, so an old id cannot remove a later listener.
  ListenerID id = nextListenerID_++;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

void LanguageSettings::removeListener(ListenerID id) {
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void LanguageSettings::notify(Change change) {
  // By id, so a listener may add or remove listeners while being told, and a
  // removed one is not called afterwards.
  std::vector<ListenerID> ids;
  ids.reserve(listeners_.size());
  for (const auto& entry : listeners_) ids.push_back(entry.first);
  for (ListenerID id : ids) {
    auto found = std::ranges::find(listeners_, id, &std::pair<ListenerID, Listener>::first);
    if (found == listeners_.end()) continue;
    // Called through a copy: a listener that removes itself or adds another may move or destroy
    // the stored function while it runs.
    Listener listener = found->second;
    listener(change);
  }
}

}  // namespace quarvel
