#pragma once

#include <chrono>

namespace quarvel {

// A budget in seconds as the spawn routine takes it: anything not above zero
// (NaN included) is zero, and a day is the most.
std::chrono::nanoseconds commandTimeout(std::chrono::duration<double> seconds);

}  // namespace quarvel
