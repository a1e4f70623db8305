/*
 * Converts scan session phases to text and back, and writes a status as JSON for registry callers.
 * Both directions rest on the toString switch, so the two spellings cannot drift apart.
 */
#include "QuarvelEngine/ScanSessionStatus.h"

#include <array>
#include <string>

namespace quarvel {
namespace {

// The lookup from text searches this list, and its size is deduced, so a phase left out still
// compiles. Its text would then be written by toString but not read back.
constexpr std::array allPhases = {
    ScanSessionPhase::running,   ScanSessionPhase::paused, ScanSessionPhase::cancelling,
    ScanSessionPhase::cancelled, ScanSessionPhase::failed, ScanSessionPhase::completed,
    ScanSessionPhase::expired,
};

}  // namespace

std::string_view toString(ScanSessionPhase phase) {
  switch (phase) {
    case ScanSessionPhase::running: return "running";
    case ScanSessionPhase::paused: return "paused";
    case ScanSessionPhase::cancelling: return "cancelling";
    case ScanSessionPhase::cancelled: return "cancelled";
    case ScanSessionPhase::failed: return "failed";
    case ScanSessionPhase::completed: return "completed";
    case ScanSessionPhase::expired: return "expired";
  }
  return {};
}

// The match is exact and case-sensitive: "paused" is found, "Paused" gives no value.
std::optional<ScanSessionPhase> scanSessionPhaseFromString(std::string_view text) {
  for (ScanSessionPhase phase : allPhases) {
    if (toString(phase) == text) return phase;
  }
  return std::nullopt;
}

nlohmann::ordered_json ScanSessionStatus::toJSON() const {
  nlohmann::ordered_json json;
  json["sessionID"] = sessionID;
  json["state"] = std::string(toString(state));
  json["visited"] = visited;
  json["matched"] = matched;
  json["retained"] = retained;
  json["budgetPaused"] = budgetPaused;
  json["elapsedSeconds"] = elapsedSeconds;
  json["expiresAfterIdleSeconds"] = expiresAfterIdleSeconds;
  return json;
}

}  // namespace quarvel
