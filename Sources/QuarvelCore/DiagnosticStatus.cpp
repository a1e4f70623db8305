/*
 * Maps statuses to their text and back; the two functions spell the words separately, so a new
 * status needs an entry in both.
 */
#include "QuarvelCore/DiagnosticStatus.h"

namespace quarvel {

std::string_view toString(DiagnosticStatus status) {
  switch (status) {
    case DiagnosticStatus::ok: return "ok";
    case DiagnosticStatus::warning: return "warning";
    case DiagnosticStatus::unavailable: return "unavailable";
  }
  return "unavailable";
}

std::optional<DiagnosticStatus> diagnosticStatusFromString(std::string_view text) {
  if (text == "ok") return DiagnosticStatus::ok;
  if (text == "warning") return DiagnosticStatus::warning;
  if (text == "unavailable") return DiagnosticStatus::unavailable;
  // Unknown text is left to the caller and not turned into unavailable.
  return std::nullopt;
}

}  // namespace quarvel
