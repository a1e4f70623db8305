/*
 * Turns a floating-point budget into whole nanoseconds, bounded before the cast so that infinity
 * or a huge value cannot overflow it.
 */
#include "QuarvelCacheCleanup/CommandTimeout.h"

namespace quarvel {

std::chrono::nanoseconds commandTimeout(std::chrono::duration<double> seconds) {
  constexpr std::chrono::duration<double> longest = std::chrono::hours(24);
  // Written as a negation because NaN > 0 is false.
  if (!(seconds.count() > 0)) return std::chrono::nanoseconds::zero();
  if (seconds > longest) seconds = longest;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(seconds);
}

}  // namespace quarvel
