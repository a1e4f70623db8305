#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuarvelCodex/CodexProjectDecisionPolicy.h"

namespace quarvel {

// The remembered decisions as the project list shows and edits them. Holds
// what it last read; every change reads the store again first, so what
// another holder wrote meanwhile is kept. Used on one thread (the UI's);
// listeners hear of every reload and every set, refused ones included.
class CodexProjectDecisions {
 public:
  using Listener = std::function<void()>;
  using ListenerID = std::uint64_t;

  // Reads the store once.
  explicit CodexProjectDecisions(std::shared_ptr<PreferenceStore> defaults);
  // Listeners usually hold a pointer to the store: no copies.
  CodexProjectDecisions(const CodexProjectDecisions&) = delete;
  CodexProjectDecisions& operator=(const CodexProjectDecisions&) = delete;

  const CodexProjectDecisionMap& records() const { return records_; }
  // True while the stored decisions can't be read, and after a refused set.
  bool unavailable() const { return unavailable_; }
  PreferenceStore& defaults() const { return *defaults_; }

  // On failure `records` stays as it was.
  void reload();

  // From `records` only; the empty decision when the folder has none.
  CodexProjectDecision decision(std::string_view folder) const;

  // Changes what is given and keeps the rest, then stores the whole document.
  // Refused (nothing written, `records` unchanged, `unavailable` true) while
  // the stored decisions can't be read or when the document would pass the
  // limit.
  void set(std::string_view folder, std::optional<CodexProjectDisposition> disposition,
           std::optional<std::string_view> note);

  ListenerID addListener(Listener listener);
  void removeListener(ListenerID id);

 private:
  void notify();

  std::shared_ptr<PreferenceStore> defaults_;
  CodexProjectDecisionMap records_;
  bool unavailable_ = false;
  std::vector<std::pair<ListenerID, Listener>> listeners_;
  ListenerID nextListenerID_ = 1;
};

}  // namespace quarvel
