#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quarvel {

// Where one background exploration of the session registry stands.
enum class ScanSessionPhase { running, paused, cancelling, cancelled, failed, completed, expired };

std::string_view toString(ScanSessionPhase phase);
std::optional<ScanSessionPhase> scanSessionPhaseFromString(std::string_view text);

enum class ScanSessionError {
  busy,              // another exploration has not finished
  unknownOrExpired,  // no such session, or it has expired
  notFinished,       // no result to page
  invalidState,      // the phase does not allow the request
  closed,            // the registry was closed
};

// The answer of most registry operations.
struct ScanSessionStatus {
  std::string sessionID;
  ScanSessionPhase state = ScanSessionPhase::running;
  std::int64_t visited = 0;
  std::int64_t matched = 0;
  std::int64_t retained = 0;
  bool budgetPaused = false;
  double elapsedSeconds = 0;
  double expiresAfterIdleSeconds = 0;  // the registry's idle time-to-live, not the time left

  bool operator==(const ScanSessionStatus&) const = default;

  // Every field, in field order; the phase as its text.
  nlohmann::ordered_json toJSON() const;
};

}  // namespace quarvel
