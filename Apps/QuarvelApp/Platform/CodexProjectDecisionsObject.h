#pragma once

#include <QObject>

#include <memory>
#include <optional>
#include <string_view>

#include "QuarvelCodex/CodexProjectDecisions.h"

namespace quarvel {

// The project decisions as a Qt object: the pages connect to its signals and
// show `records` and `unavailable`. Main thread only, like the store itself.
class CodexProjectDecisionsObject : public QObject {
  Q_OBJECT

 public:
  explicit CodexProjectDecisionsObject(std::shared_ptr<PreferenceStore> defaults,
                                       QObject* parent = nullptr);
  ~CodexProjectDecisionsObject() override;

  // The one process-wide store over the app's preference file, made on first
  // use and kept until the process ends. Both ways into the project pages
  // use it.
  static CodexProjectDecisionsObject& shared();

  CodexProjectDecisions& decisions() { return decisions_; }
  const CodexProjectDecisionMap& records() const { return decisions_.records(); }
  bool unavailable() const { return decisions_.unavailable(); }
  CodexProjectDecision decision(std::string_view folder) const {
    return decisions_.decision(folder);
  }

  void reload() { decisions_.reload(); }
  void set(std::string_view folder, std::optional<CodexProjectDisposition> disposition,
           std::optional<std::string_view> note) {
    decisions_.set(folder, disposition, note);
  }

 signals:
  void recordsChanged();
  void unavailableChanged();

 private:
  void publish();

  CodexProjectDecisions decisions_;
  CodexProjectDecisions::ListenerID listener_;
  CodexProjectDecisionMap published_;
  bool publishedUnavailable_;
};

}  // namespace quarvel
