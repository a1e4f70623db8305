/*
 * Checks conversion between system clock time and seconds counted from the start of 2001, both
 * ways and past the clock's range.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "QuarvelHistory/ReferenceDate.h"

namespace quarvel {
namespace {

TEST(ReferenceDate, CountsFromTheStartOf2001InUtc) {
  using namespace std::chrono;
  const auto start2001 = sys_days(year(2001) / January / 1);
  EXPECT_EQ(ReferenceDate::fromSystemTime(start2001).secondsSinceReferenceDate, 0.0);
  // A quarter of a second is exact in binary, so the doubles can be compared for equality.
  const auto later = start2001 + days(1) + milliseconds(250);
  EXPECT_EQ(ReferenceDate::fromSystemTime(later).secondsSinceReferenceDate, 86'400.25);
  EXPECT_EQ(ReferenceDate{86'400.25}.systemTime(), later);
  // A date far beyond the clock's range converts without overflow.
  EXPECT_GT(ReferenceDate{1e300}.systemTime(), ReferenceDate{1e9}.systemTime());
}

}  // namespace
}  // namespace quarvel
