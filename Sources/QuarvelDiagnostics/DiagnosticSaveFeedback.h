#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quarvel {

// How a save of the report ended: the file written, or why not.
enum class DiagnosticSaveError { userCancelled, failed };
using DiagnosticSaveOutcome = std::expected<std::string, DiagnosticSaveError>;

// The catalog key of the message the preview shows after a save; none after
// the user cancelled, so a cancelled save shows nothing.
struct DiagnosticSaveFeedback {
  static std::optional<std::string_view> key(const DiagnosticSaveOutcome& outcome);
};

}  // namespace quarvel
