/*
 * Drives the exploration's checkpoint by hand to see when it publishes progress, when it pauses
 * and what it answers: true to go on, false to stop. A harness supplies the clock, token, pause
 * control and progress, and records each publication. A test calls start() first, then moves the
 * clock or the visited count and checks again. A pause blocks the checking thread until a resume
 * or a cancel, so a test that reaches one must arrange either beforehand.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

#include "QuarvelEngine/ExplorationCheckpoint.h"

namespace quarvel {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// (visited, paused, budgetPause) of one publication.
using Published = std::tuple<std::int64_t, bool, bool>;

// A checkpoint over a fake clock that records every publication.
class CheckpointHarness {
 public:
  explicit CheckpointHarness(LargeFolderOptions options) : options_(options) {}

  // Builds the checkpoint over the harness's own members and lambdas that capture this, so the
  // harness must stay where it is from here on. check() and visit() dereference the checkpoint and
  // need this call first.
  void start() {
    checkpoint_ = std::make_unique<ExplorationCheckpoint>(
        options_, token, control, progress, [this] { return now; },
        [this] {
          // Recorded before the test's callback runs, so a callback that resumes or cancels cannot
          // change what was noted.
          published.emplace_back(progress.visited, progress.paused, progress.budgetPause);
          if (onPublish) onPublish(progress);
        });
    checkpoint_->start(now);
  }

  bool check(bool stopped = false) { return (*checkpoint_)(stopped); }
  // Counts the entry before checking, so the checkpoint judges the new total. check() alone stands
  // for a checkpoint at which nothing new was visited.
  bool visit() {
    ++progress.visited;
    return check();
  }
  void advance(double seconds) {
    now += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  }

  DiagnosticCancellation token;
  FolderScanControl control;
  FolderScanProgress progress;
  // Fake time moves only through advance(), which keeps the timing cases exact whatever the
  // machine's speed.
  Clock::time_point now{};
  std::vector<Published> published;
  std::function<void(const FolderScanProgress&)> onPublish;

 private:
  LargeFolderOptions options_;
  // Declared last and so destroyed first, before the members it was built over.
  std::unique_ptr<ExplorationCheckpoint> checkpoint_;
};

// The defaults put the time budget and the block size far out of reach, so a test meets only the
// trigger it sets.
LargeFolderOptions budget(std::int64_t entries, double seconds = 1e9, std::int64_t block = 1000) {
  LargeFolderOptions options(false);
  options.trancheEntries = entries;
  options.trancheSeconds = seconds;
  options.blockEntries = block;
  return options;
}

// A caller that lets the exploration go on at once, as the probe does.
void resumeWhenPaused(CheckpointHarness& harness) {
  // Resumes from inside the paused publication, on the same thread. Without it the wait that
  // follows would never end, as these tests have no other thread to resume it.
  harness.onPublish = [&harness](const FolderScanProgress& progress) {
    if (progress.paused) harness.control.resume();
  };
}

TEST(ExplorationCheckpoint, EntryBudgetPausesFramedByTwoPublications) {
  CheckpointHarness harness(budget(3));
  resumeWhenPaused(harness);
  harness.start();
  EXPECT_TRUE(harness.check());  // the root's start: always published
  // With a budget of 3, the third and sixth visits pause, each framed by a paused and a resumed
  // publication. The seventh is one entry into a new tranche and publishes nothing.
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(harness.visit());
  EXPECT_EQ(harness.published, (std::vector<Published>{{0, false, false},
                                                       {3, true, true},
                                                       {3, false, false},
                                                       {6, true, true},
                                                       {6, false, false}}));
  EXPECT_FALSE(harness.control.isPaused());
}

TEST(ExplorationCheckpoint, ZeroEntriesPausesAfterEveryVisitedEntry) {
  // A budget of 0 behaves like one entry per tranche. The bare check between the visits must not
  // pause again, or an exploration would stop repeatedly without getting anywhere.
  CheckpointHarness harness(budget(0));
  resumeWhenPaused(harness);
  harness.start();
  harness.check();
  harness.visit();
  harness.check();  // e.g. the start of a folder: nothing visited since the pause
  harness.visit();
  EXPECT_EQ(harness.published, (std::vector<Published>{{0, false, false},
                                                       {1, true, true},
                                                       {1, false, false},
                                                       {2, true, true},
                                                       {2, false, false}}));
}

TEST(ExplorationCheckpoint, SecondsBudgetHasAFloorOfOneHundredth) {
  // Zero, a negative number and NaN all act as 0.01: nothing happens at 0.009 s, and the pause
  // comes at 0.010 s.
  for (double seconds : {0.0, -4.0, std::nan(""), 0.01}) {
    CheckpointHarness harness(budget(1000000, seconds));
    resumeWhenPaused(harness);
    harness.start();
    harness.advance(0.009);
    harness.visit();
    EXPECT_EQ(harness.published.size(), 0u) << seconds;
    harness.advance(0.001);
    harness.visit();
    ASSERT_EQ(harness.published.size(), 2u) << seconds;
    EXPECT_EQ(harness.published[0], Published(2, true, true));
    // A new tranche starts after the pause.
    harness.advance(0.005);
    // 0.015 s after the start but only 0.005 s into the new tranche, so there is no second pause.
    harness.visit();
    EXPECT_EQ(harness.published.size(), 2u) << seconds;
  }
}

TEST(ExplorationCheckpoint, PublishesEveryBlockAndAfterAQuarterSecond) {
  struct Case {
    std::int64_t block;
    std::vector<std::int64_t> publishedAt;
  };
  // A block of 0 acts as 1 and publishes at every entry; a block of 2 publishes at 2 and 4.
  for (const Case& c : {Case{0, {1, 2, 3, 4, 5}}, Case{1, {1, 2, 3, 4, 5}}, Case{2, {2, 4}}}) {
    CheckpointHarness harness(budget(1000, 1e9, c.block));
    harness.start();
    for (int i = 0; i < 5; ++i) harness.visit();
    std::vector<std::int64_t> at;
    for (const auto& [visited, paused, budgetPause] : harness.published) at.push_back(visited);
    EXPECT_EQ(at, c.publishedAt) << c.block;
  }

  // A check with nothing visited since (a folder's start) on a whole block
  // publishes again; a count that jumps is judged by its own value.
  CheckpointHarness again(budget(1000, 1e9, 3));
  again.start();
  for (int i = 0; i < 3; ++i) again.visit();
  again.check();
  again.visit();
  // With blocks of 3, the whole multiples 9 and 6 publish while 10 and 7 do not, even though 6 is
  // a step back from 10.
  for (const std::int64_t visited : {9, 10, 6, 7}) {
    again.progress.visited = visited;
    again.check();
  }
  std::vector<std::int64_t> at;
  for (const auto& [visited, paused, budgetPause] : again.published) at.push_back(visited);
  EXPECT_EQ(at, (std::vector<std::int64_t>{3, 3, 9, 6}));

  // The block of 100 is never filled, so time alone decides: nothing at 0.20 s, a publication at
  // 0.25 s, and nothing at 0.35 s, only 0.10 s after the last one.
  CheckpointHarness harness(budget(1000, 1e9, 100));
  harness.start();
  harness.advance(0.2);
  harness.visit();
  harness.advance(0.05);
  harness.visit();
  harness.advance(0.1);
  harness.visit();
  EXPECT_EQ(harness.published, (std::vector<Published>{{2, false, false}}));
}

TEST(ExplorationCheckpoint, CallerPauseIsNotABudgetPause) {
  CheckpointHarness harness(budget(1000));
  resumeWhenPaused(harness);
  harness.start();
  harness.visit();
  // The caller's pause takes effect at the next checkpoint, with the budget flag left false.
  harness.control.pause();
  harness.visit();
  EXPECT_EQ(harness.published, (std::vector<Published>{{2, true, false}, {2, false, false}}));

  // A resume that comes before the next checkpoint leaves no pause at all.
  harness.published.clear();
  harness.control.pause();
  harness.control.resume();
  harness.visit();
  EXPECT_TRUE(harness.published.empty());
}

TEST(ExplorationCheckpoint, StoppedOrCancelledAnswersStopWithoutPublishing) {
  // A budget of 0 and a block of 1 would make any ordinary visit both pause and publish, so the
  // empty list shows that stopping is decided first.
  CheckpointHarness harness(budget(0, 1e9, 1));
  harness.start();
  EXPECT_FALSE(harness.check(true));
  harness.token.cancel();
  EXPECT_FALSE(harness.visit());
  EXPECT_TRUE(harness.published.empty());
  EXPECT_FALSE(harness.control.isPaused());
}

TEST(ExplorationCheckpoint, CancelWhilePausedEndsTheWaitAndStaysPaused) {
  CheckpointHarness harness(budget(1));
  harness.start();
  Clock::time_point cancelledAt;
  std::jthread canceller;
  harness.onPublish = [&](const FolderScanProgress& progress) {
    // Only the paused publication starts the thread. The closing one would otherwise replace it
    // with a second canceller.
    if (progress.paused) {
      canceller = std::jthread([&] {
        std::this_thread::sleep_for(milliseconds(50));
        cancelledAt = Clock::now();
        harness.token.cancel();
      });
    }
  };
  EXPECT_FALSE(harness.visit());
  // The join makes cancelledAt, written on the other thread, readable here. The limit below is
  // measured on the real clock, not the harness's fake one.
  canceller.join();
  EXPECT_LT(Clock::now() - cancelledAt, milliseconds(200));
  // The last publication reads as not paused, yet the control stays paused because nobody resumed
  // it.
  EXPECT_TRUE(harness.control.isPaused());
  EXPECT_EQ(harness.published, (std::vector<Published>{{1, true, true}, {1, false, false}}));
}

}  // namespace
}  // namespace quarvel
