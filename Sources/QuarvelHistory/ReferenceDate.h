#pragma once

#include <chrono>
#include <compare>

namespace quarvel {

// A point in time as seconds since 2001-01-01 00:00:00 UTC, possibly with a
// fraction: the form in which the history file stores its dates. Decoded
// values may be non-finite; the history's validity rules refuse them.
struct ReferenceDate {
  // Seconds from the Unix epoch to 2001-01-01 00:00:00 UTC.
  static constexpr double unixOffset = 978307200.0;

  double secondsSinceReferenceDate = 0;

  static ReferenceDate fromSystemTime(std::chrono::system_clock::time_point time);
  static ReferenceDate now() { return fromSystemTime(std::chrono::system_clock::now()); }

  double secondsSince1970() const { return secondsSinceReferenceDate + unixOffset; }
  bool isFinite() const;

  // Only for finite dates; clamped to the range of the system clock.
  std::chrono::system_clock::time_point systemTime() const;

  ReferenceDate addingSeconds(double seconds) const {
    return ReferenceDate{secondsSinceReferenceDate + seconds};
  }

  bool operator==(const ReferenceDate&) const = default;
  auto operator<=>(const ReferenceDate&) const = default;
};

}  // namespace quarvel
