/*
 * Maps the end of a save to a message key, testing success first because error() is valid only on
 * a failed outcome.
 */
#include "QuarvelDiagnostics/DiagnosticSaveFeedback.h"

namespace quarvel {

std::optional<std::string_view> DiagnosticSaveFeedback::key(const DiagnosticSaveOutcome& outcome) {
  if (outcome) return "export.saved";
  if (outcome.error() == DiagnosticSaveError::userCancelled) return std::nullopt;
  return "export.failed";
}

}  // namespace quarvel
