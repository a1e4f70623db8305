/*
 * Converts between the system clock, counted from 1970, and dates counted from 2001, by shifting
 * seconds held as double.
 */
#include "QuarvelHistory/ReferenceDate.h"

#include <algorithm>
#include <cmath>

namespace quarvel {

ReferenceDate ReferenceDate::fromSystemTime(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const double sinceEpoch = duration<double>(time.time_since_epoch()).count();
  return ReferenceDate{sinceEpoch - unixOffset};
}

bool ReferenceDate::isFinite() const {
  return std::isfinite(secondsSince1970());
}

std::chrono::system_clock::time_point ReferenceDate::systemTime() const {
  using namespace std::chrono;
  // A stored date far beyond the clock's range would overflow the conversion.
  using Limits = system_clock::duration;
  // The margin is needed because the largest tick count can round up as a double, and converting
  // that back would overflow.
  const double limit = duration<double>(Limits::max()).count() * 0.99;
  const double seconds = std::clamp(secondsSince1970(), -limit, limit);
  return system_clock::time_point(duration_cast<Limits>(duration<double>(seconds)));
}

}  // namespace quarvel
