#pragma once

#include <map>
#include <string>

#include "QuarvelCodex/CodexProjectDisposition.h"

namespace quarvel {

// One project's remembered verdict and note. The empty decision is
// (unclassified, "").
struct CodexProjectDecision {
  CodexProjectDisposition disposition = CodexProjectDisposition::unclassified;
  std::string note;  // at most 280 characters once stored through `set`

  bool operator==(const CodexProjectDecision&) const = default;
};

// Decisions by folder key (CodexProjectDecisionPolicy::key): paths that are
// canonically equivalent share one key.
using CodexProjectDecisionMap = std::map<std::string, CodexProjectDecision>;

}  // namespace quarvel
