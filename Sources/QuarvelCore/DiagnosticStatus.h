#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarvel {

// How a reading ended: nothing to point out, something to look at, or no
// conclusion possible (failed, invalid, incomplete or cancelled).
enum class DiagnosticStatus { ok, warning, unavailable };

std::string_view toString(DiagnosticStatus status);

// Accepts exactly "ok", "warning" and "unavailable" (case-sensitive).
std::optional<DiagnosticStatus> diagnosticStatusFromString(std::string_view text);

}  // namespace quarvel
