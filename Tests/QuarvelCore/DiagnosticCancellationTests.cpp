/*
 * Checks that a wait on DiagnosticCancellation ends when its interval runs out or when another
 * thread cancels, whichever comes first. Cancelling is permanent, so a wait that starts later
 * returns at once.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "QuarvelCore/DiagnosticCancellation.h"

namespace quarvel {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(DiagnosticCancellation, NonPositiveOrNaNIntervalsReturnAtOnce) {
  DiagnosticCancellation token;
  // NaN compares false with every number, so a plain "seconds <= 0" test would let it through.
  for (double seconds : {0.0, -5.0, std::nan("")}) {
    const auto start = Clock::now();
    token.wait(seconds);
    EXPECT_LT(Clock::now() - start, milliseconds(50)) << seconds;
  }
  EXPECT_FALSE(token.isCancelled());
}

TEST(DiagnosticCancellation, WaitOnCancelledTokenReturnsAtOnce) {
  DiagnosticCancellation token;
  token.cancel();
  const auto start = Clock::now();
  token.wait(1.0);
  EXPECT_LT(Clock::now() - start, milliseconds(50));
}

TEST(DiagnosticCancellation, WaitRunsForTheIntervalWhenNotCancelled) {
  DiagnosticCancellation token;
  const auto start = Clock::now();
  token.wait(0.05);
  // Only the lower bound is checked, because a busy machine may wake the thread late.
  EXPECT_GE(Clock::now() - start, milliseconds(50));
}

TEST(DiagnosticCancellation, CancelWakesEveryWaiterAtOnce) {
  DiagnosticCancellation token;
  // Each thread writes its own slot and the slots are read after the joins, so no lock is needed.
  Clock::duration waited[3];
  std::thread sleepers[3];
  for (int index = 0; index < 3; ++index) {
    sleepers[index] = std::thread([&token, &waited, index] {
      const auto start = Clock::now();
      token.wait(10.0);
      waited[index] = Clock::now() - start;
    });
  }
  std::this_thread::sleep_for(milliseconds(50));
  token.cancel();
  token.cancel();  // a second call changes nothing
  for (auto& sleeper : sleepers) sleeper.join();
  // Two seconds is generous for a slow machine yet far below the ten asked for, so a wait that
  // merely timed out would fail.
  for (const auto& duration : waited) EXPECT_LT(duration, std::chrono::seconds(2));
  EXPECT_TRUE(token.isCancelled());
}

TEST(DiagnosticCancellation, InfiniteIntervalStillWakesOnCancel) {
  DiagnosticCancellation token;
  // Infinity does not fit in an integer clock duration, so it cannot simply be converted. If the
  // wait missed the cancel, the join below would hang.
  std::thread sleeper([&] { token.wait(INFINITY); });
  std::this_thread::sleep_for(milliseconds(20));
  token.cancel();
  sleeper.join();
  SUCCEED();
}

}  // namespace
}  // namespace quarvel
