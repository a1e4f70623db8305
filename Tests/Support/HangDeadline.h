#pragma once

// How long a test waits for work to land before it calls it a hang. Tests run
// on busy machines, so a wait ends on its condition and only a hang reaches
// this; it is never a budget the work is expected to meet.

#include <chrono>

namespace quarvel::testing {

inline constexpr std::chrono::seconds hangDeadline{60};
inline constexpr int hangMilliseconds = 60'000;

}  // namespace quarvel::testing
