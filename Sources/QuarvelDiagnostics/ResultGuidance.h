#pragma once

#include <string>

#include "QuarvelDiagnostics/DashboardResult.h"
#include "QuarvelDiagnostics/DiagnosticSection.h"

namespace quarvel {

class Localizer;

// How to read one finished reading: whether it counts as normal, as a signal
// to look at, as incomplete or as cancelled, with the advice that goes with
// it. Every text is already in the localizer's language.
struct ResultGuidance {
  enum class State { normal, attention, incomplete, cancelled };

  // The result decides the state; the section alone chooses the review,
  // glossary and retry texts, so a report or history entry gets the advice of
  // the section it was built for.
  ResultGuidance(const DashboardResult& result, DiagnosticSection section,
                 const Localizer& localizer);

  State state;
  std::string title;
  std::string summary;
  std::string nextStep;  // wrapped in a retry sentence when incomplete or cancelled
  std::string glossary;

  bool operator==(const ResultGuidance&) const = default;
};

}  // namespace quarvel
