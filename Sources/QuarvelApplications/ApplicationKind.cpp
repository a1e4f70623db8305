/*
 * Turns application kinds into text and back; parsing compares against toString's own output, so
 * both directions share one set of names.
 */
#include "QuarvelApplications/ApplicationKind.h"

namespace quarvel {

std::string_view toString(ApplicationKind kind) {
  switch (kind) {
    case ApplicationKind::mac: return "mac";
    case ApplicationKind::web: return "web";
    case ApplicationKind::formula: return "formula";
    case ApplicationKind::cask: return "cask";
  }
  // Reached only for a value outside the enumeration.
  return "mac";
}

std::optional<ApplicationKind> applicationKindFromString(std::string_view text) {
  for (ApplicationKind kind : allApplicationKinds) {
    if (toString(kind) == text) return kind;
  }
  return std::nullopt;
}

}  // namespace quarvel
