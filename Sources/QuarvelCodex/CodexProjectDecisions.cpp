/*
 * Keeps a copy of the stored decisions for quick lookups and writes edits back through
 * CodexProjectDecisionPolicy. A set goes from a fresh load through the edit and encode to the
 * store, and replaces the copy last. Each return from reload and set comes after notify, which
 * runs once the copy and the flag are settled, so listeners can read both.
 */
#include "QuarvelCodex/CodexProjectDecisions.h"

#include <algorithm>

namespace quarvel {

CodexProjectDecisions::CodexProjectDecisions(std::shared_ptr<PreferenceStore> defaults)
    : defaults_(std::move(defaults)) {
  reload();
}

void CodexProjectDecisions::reload() {
  auto loaded = CodexProjectDecisionPolicy::load(*defaults_);
  if (loaded) {
    records_ = std::move(*loaded);
    unavailable_ = false;
  } else {
    unavailable_ = true;
  }
  notify();
}

CodexProjectDecision CodexProjectDecisions::decision(std::string_view folder) const {
  const auto found = records_.find(CodexProjectDecisionPolicy::key(folder));
  return found == records_.end() ? CodexProjectDecision{} : found->second;
}

void CodexProjectDecisions::set(std::string_view folder,
                                std::optional<CodexProjectDisposition> disposition,
                                std::optional<std::string_view> note) {
  // Read again: a damaged document is never replaced by one built from what
  // this holder happened to have, and other holders' changes survive.
  auto loaded = CodexProjectDecisionPolicy::load(*defaults_);
  if (!loaded) {
    unavailable_ = true;
    notify();
    return;
  }
  // A folder without a decision gets an empty one here, so giving just a note stores it as
  // unclassified.
  CodexProjectDecision& entry = (*loaded)[CodexProjectDecisionPolicy::key(folder)];
  if (disposition) entry.disposition = *disposition;
  if (note) entry.note = CodexProjectDecisionPolicy::cutNote(*note);
  const std::string document = CodexProjectDecisionPolicy::encode(*loaded);
  // load refuses anything longer, so writing it would make all decisions unreadable. The edit was
  // made in `loaded`, which leaves `records_` untouched.
  if (document.size() > CodexProjectDecisionPolicy::maximumBytes) {
    unavailable_ = true;
    notify();
    return;
  }
  defaults_->set(CodexProjectDecisionPolicy::preferenceKey, document);
  records_ = std::move(*loaded);
  unavailable_ = false;
  notify();
}

CodexProjectDecisions::ListenerID CodexProjectDecisions::addListener(Listener listener) {
  const ListenerID id = nextListenerID_++;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

void CodexProjectDecisions::removeListener(ListenerID id) {
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void CodexProjectDecisions::notify() {
  // A copy, so that a listener may remove itself.
  const auto listeners = listeners_;
  // A listener removed by another during this round is still called, because the copy holds it.
  for (const auto& [id, listener] : listeners) listener();
}

}  // namespace quarvel
