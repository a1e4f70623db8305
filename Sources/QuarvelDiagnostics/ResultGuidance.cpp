/*
 * Turns a result into localized advice in two steps: the facts are reduced to one state, then
 * state, status and section pick catalog keys that the localizer turns into text. The status is
 * used again after the state is known, because an incomplete reading can still carry a warning.
 */
#include "QuarvelDiagnostics/ResultGuidance.h"

#include <string_view>

#include "QuarvelDiagnostics/ResultFacts.h"
#include "QuarvelLocalization/Localizer.h"

namespace quarvel {
namespace {

using State = ResultGuidance::State;

// The order of the tests is the precedence: a cancelled reading with partial coverage and a
// warning is cancelled, and without the cancellation it is incomplete. Attention therefore means a
// warning from a fully covered reading.
State stateOf(const ResultFacts& facts) {
  if (facts.cancelled) return State::cancelled;
  if (facts.partialCoverage || facts.status == DiagnosticStatus::unavailable) {
    return State::incomplete;
  }
  if (facts.status == DiagnosticStatus::warning) return State::attention;
  return State::normal;
}

struct Keys {
  std::string_view title;
  std::string_view summary;
};

Keys keysOf(State state, DiagnosticStatus status) {
  switch (state) {
    case State::cancelled: return {"guidance.cancelled", "guidance.cancelled.summary"};
    case State::incomplete:
      // The state hides the status here, so the summary is what still tells the reader that the
      // part observed gave a warning.
      return {"guidance.incomplete",
              status == DiagnosticStatus::warning ? "guidance.partialWarning" : "guidance.partial"};
    case State::attention: return {"guidance.attention", "guidance.attention.summary"};
    case State::normal: break;
  }
  return {"guidance.normal", "guidance.normal.summary"};
}

// Only storage and memory change their wording on a warning; processes and files get the same key
// for every status.
std::string_view reviewKey(DiagnosticSection section, DiagnosticStatus status) {
  const bool warning = status == DiagnosticStatus::warning;
  switch (section) {
    case DiagnosticSection::storage: return warning ? "storage.reviewWarning" : "storage.review";
    case DiagnosticSection::memory: return warning ? "memory.reviewWarning" : "memory.review";
    case DiagnosticSection::processes: return "processes.review";
    case DiagnosticSection::files: break;
  }
  return "files.review";
}

std::string_view glossaryKey(DiagnosticSection section) {
  switch (section) {
    case DiagnosticSection::storage: return "storage.glossary";
    case DiagnosticSection::memory: return "memory.glossary";
    case DiagnosticSection::processes: return "processes.glossary";
    case DiagnosticSection::files: break;
  }
  return "files.glossary";
}

}  // namespace

ResultGuidance::ResultGuidance(const DashboardResult& result, DiagnosticSection section,
                               const Localizer& localizer) {
  const ResultFacts facts = ResultFacts::of(result);
  state = stateOf(facts);
  const Keys keys = keysOf(state, facts.status);
  title = localizer.text(keys.title);
  summary = localizer.text(keys.summary);
  std::string review = localizer.text(reviewKey(section, facts.status));
  if (state == State::incomplete || state == State::cancelled) {
    // The review text becomes the argument of the retry sentence, so it must be localized first.
    const std::string_view retryKey =
        section == DiagnosticSection::files ? "retry.files" : "retry.other";
    nextStep = localizer.text(retryKey, {review});
  } else {
    nextStep = std::move(review);
  }
  glossary = localizer.text(glossaryKey(section));
}

}  // namespace quarvel
