/*
 * Turns the decision store's single change callback into two Qt signals. publish() compares the
 * store with the state last announced and emits only for the part that differs.
 */
#include "Platform/CodexProjectDecisionsObject.h"

#include "Platform/SettingsPreferenceStore.h"

namespace quarvel {

// The snapshots are read from decisions_ during initialisation, so it has to stay declared before
// them. Starting from the current state means that existing records cause no signal.
CodexProjectDecisionsObject::CodexProjectDecisionsObject(std::shared_ptr<PreferenceStore> defaults,
                                                         QObject* parent)
    : QObject(parent),
      decisions_(std::move(defaults)),
      published_(decisions_.records()),
      publishedUnavailable_(decisions_.unavailable()) {
  listener_ = decisions_.addListener([this] { publish(); });
}

CodexProjectDecisionsObject::~CodexProjectDecisionsObject() {
  // The callback captures `this`, so it is withdrawn before the members go.
  decisions_.removeListener(listener_);
}

CodexProjectDecisionsObject& CodexProjectDecisionsObject::shared() {
  // Never destroyed: pages may still hold it while the process ends.
  static CodexProjectDecisionsObject* const instance = new CodexProjectDecisionsObject(
      std::make_shared<SettingsPreferenceStore>(SettingsPreferenceStore::defaultFilePath()));
  return *instance;
}

void CodexProjectDecisionsObject::publish() {
  // Only real changes reach the pages.
  if (decisions_.records() != published_) {
    // Updated before the signal: a slot that changes the store again then compares with the new
    // state.
    published_ = decisions_.records();
    emit recordsChanged();
  }
  if (decisions_.unavailable() != publishedUnavailable_) {
    publishedUnavailable_ = decisions_.unavailable();
    emit unavailableChanged();
  }
}

}  // namespace quarvel
