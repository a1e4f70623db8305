/*
 * Checks the pause switch a scan waits on and the limits it derives from its options. The waiting
 * tests time waitIfPaused with a steady clock, first when nothing should hold it and then while a
 * second thread resumes or cancels. The options test shows that the fields keep the values given
 * and only the effective getters bring them into range.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "QuarvelEngine/FolderScanControl.h"
#include "QuarvelEngine/LargeFolderOptions.h"

namespace quarvel {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(FolderScanControl, PauseIsAFlagNotACounter) {
  FolderScanControl control;
  EXPECT_FALSE(control.isPaused());
  control.pause();
  // Two pauses are undone by the single resume below; a counter would still report paused there.
  // The extra resume after it must not go below zero and swallow a later pause.
  control.pause();
  EXPECT_TRUE(control.isPaused());
  control.resume();
  EXPECT_FALSE(control.isPaused());
  control.resume();
  EXPECT_FALSE(control.isPaused());
}

TEST(FolderScanControl, WaitReturnsAtOnceWhenRunningOrCancelled) {
  DiagnosticCancellation cancelled;
  cancelled.cancel();
  DiagnosticCancellation running;

  FolderScanControl notPaused;
  auto start = Clock::now();
  notPaused.waitIfPaused(running);
  notPaused.waitIfPaused(cancelled);
  EXPECT_LT(Clock::now() - start, milliseconds(50));

  FolderScanControl paused;
  paused.pause();
  start = Clock::now();
  // Cancelling wins over the pause: the wait returns although nobody resumes, and the pause flag
  // stays set.
  paused.waitIfPaused(cancelled);
  EXPECT_LT(Clock::now() - start, milliseconds(50));
  EXPECT_TRUE(paused.isPaused());
}

TEST(FolderScanControl, WaitEndsSoonAfterResumeOrCancel) {
  {
    FolderScanControl control;
    DiagnosticCancellation token;
    control.pause();
    Clock::time_point resumedAt;
    std::jthread resumer([&] {
      std::this_thread::sleep_for(milliseconds(30));
      // Written before resume() and read only after the join, so the two threads never touch it at
      // once. Timing from here leaves the 30 ms sleep out of the 200 ms allowance.
      resumedAt = Clock::now();
      control.resume();
    });
    control.waitIfPaused(token);
    resumer.join();
    EXPECT_LT(Clock::now() - resumedAt, milliseconds(200));
    EXPECT_FALSE(control.isPaused());
  }
  {
    FolderScanControl control;
    DiagnosticCancellation token;
    control.pause();
    Clock::time_point cancelledAt;
    std::jthread canceller([&] {
      std::this_thread::sleep_for(milliseconds(30));
      cancelledAt = Clock::now();
      token.cancel();
    });
    control.waitIfPaused(token);
    canceller.join();
    EXPECT_LT(Clock::now() - cancelledAt, milliseconds(200));
    // Here the token ended the wait, not a resume, so the control still reads paused.
    EXPECT_TRUE(control.isPaused());
  }
}

TEST(LargeFolderOptions, KeepsWhatTheCallerSetAndClampsOnlyTheEffectiveValues) {
  const LargeFolderOptions defaults(true);
  EXPECT_TRUE(defaults.excludeDependencies);
  EXPECT_FALSE(defaults.restrictToCurrentUser);
  EXPECT_EQ(defaults.blockEntries, 250);
  EXPECT_EQ(defaults.trancheEntries, 250000);
  EXPECT_EQ(defaults.trancheSeconds, 120.0);
  EXPECT_EQ(defaults.maxDepth, 32);
  EXPECT_EQ(defaults.maxCandidates, 10000);
  EXPECT_EQ(defaults.maxPathBytes, 16777216);

  struct Case {
    std::int64_t block, depth, candidates, pathBytes;
    double seconds;
    std::int64_t effectiveBlock, effectiveDepth, effectiveCandidates, effectivePathBytes;
    double effectiveSeconds;
  };
  // Rows hold the five values set, then the five expected. Zero and negative limits rise to 1,
  // except depth, where -1 becomes 0 because 0 is a valid depth. Values too high drop to the
  // ceiling, as 20000 candidates become 10000, and NaN seconds become 0.01 like zero and negative
  // ones.
  const Case cases[] = {
      {0, 100, 0, 0, 0.0, 1, 32, 1, 1, 0.01},
      {-3, -1, -5, -7, -2.0, 1, 0, 1, 1, 0.01},
      {1, 0, 1, 1, std::nan(""), 1, 0, 1, 1, 0.01},
      {7, 5, 20000, 1LL << 40, 3.5, 7, 5, 10000, 16777216, 3.5},
  };
  for (const Case& c : cases) {
    LargeFolderOptions options(false);
    options.blockEntries = c.block;
    options.maxDepth = c.depth;
    options.maxCandidates = c.candidates;
    options.maxPathBytes = c.pathBytes;
    options.trancheSeconds = c.seconds;
    // The raw field must still read 100 or -1 after the assignment, even though the effective
    // depth is 32 or 0.
    EXPECT_EQ(options.maxDepth, c.depth);
    EXPECT_EQ(options.maxCandidates, c.candidates);
    EXPECT_EQ(options.effectiveBlockEntries(), c.effectiveBlock) << c.block;
    EXPECT_EQ(options.effectiveMaxDepth(), c.effectiveDepth) << c.depth;
    EXPECT_EQ(options.effectiveMaxCandidates(), c.effectiveCandidates) << c.candidates;
    EXPECT_EQ(options.effectiveMaxPathBytes(), c.effectivePathBytes) << c.pathBytes;
    EXPECT_EQ(options.effectiveTrancheSeconds(), c.effectiveSeconds) << c.seconds;
  }
}

}  // namespace
}  // namespace quarvel
