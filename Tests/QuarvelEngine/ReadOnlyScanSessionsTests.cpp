/*
 * Drives the registry of scan sessions from start through pause, resume, cancel and paging to
 * expiry, closing and destruction. Walks run on other threads over a real folder, so the tests
 * poll a session's status until it reaches a phase instead of assuming how long it takes. Session
 * ages follow a clock moved by hand, while the polling and the reaper's interval use real time.
 * Helpers bring a session to a completed or budget-paused state, from which most tests begin.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <thread>

#include "QuarvelEngine/ReadOnlyScanSessions.h"
#include "Support/HangDeadline.h"
#include "Support/TemporaryFolder.h"

namespace quarvel {
namespace {

using namespace std::chrono_literals;
using testing::TemporaryFolder;
using Phase = ScanSessionPhase;

// Time the test moves by hand; read by the registry's threads too.
class ManualClock {
 public:
  // The returned function points back to this object, so the clock must outlive the registry. It
  // does here: registries are locals of the test bodies, and the clock is a fixture member.
  ReadOnlyScanSessions::Clock function() {
    return [this] { return now_.load(); };
  }
  // Load and store are two steps, so only one thread may advance the clock; any thread may read
  // it.
  void advance(double seconds) { now_.store(now_.load() + seconds); }

 private:
  std::atomic<double> now_{5000.0};
};

// Waits for a condition that another thread brings about; only a hang
// reaches the deadline.
template <class Condition>
bool eventually(Condition condition) {
  // Measured in real time, because the manual clock stands still while a test waits. The condition
  // may run many times before it holds.
  const auto deadline = std::chrono::steady_clock::now() + testing::hangDeadline;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

class ScanSessionsTest : public ::testing::Test {
 protected:
  // Both limits are seconds on the manual clock. The idle limit is the shorter, so a session that
  // is polled can outlive it and still meet its lifetime.
  static constexpr double ttl = 10;
  static constexpr double lifetime = 30;

  // Makes eleven entries: f0 to f9 with one byte each, and big.iso at 100 MiB. The tests rely on
  // these figures: 11 visited and 1 matched.
  void SetUp() override {
    for (int i = 0; i < 10; ++i) root.file('f' + std::to_string(i), "x");
    std::filesystem::resize_file(root.file("big.iso"), 100 * 1024 * 1024);
  }

  std::unique_ptr<ReadOnlyScanSessions> registry(double idle = ttl, double maximum = lifetime) {
    ReadOnlyScanSessions::Environment environment;
    // Real time, short enough for the reaper to run many times within a test's wait.
    environment.reapInterval = 10ms;
    return std::make_unique<ReadOnlyScanSessions>(idle, maximum, clock.function(),
                                                  LocationContext{home.path(), {}}, environment);
  }

  // Pauses at its first tranche budget, after two entries.
  static LargeFolderOptions pausingOptions() {
    // Two entries per tranche cannot cover the eleven in the root, so the walk is sure to pause
    // before it ends.
    LargeFolderOptions options(false);
    options.trancheEntries = 2;
    return options;
  }

  std::string started(ReadOnlyScanSessions& sessions,
                      const LargeFolderOptions& options = LargeFolderOptions(false)) {
    auto status = sessions.start(root.path(), options);
    EXPECT_TRUE(status.has_value());
    // A failed expectation does not leave the function, so the error case must not be
    // dereferenced. The empty ID lets the caller go on and fail in its own checks.
    return status ? status->sessionID : std::string();
  }

  // Only the exact phase counts: a session that ends in another one keeps this waiting until the
  // deadline and gives false.
  static bool reaches(ReadOnlyScanSessions& sessions, const std::string& id, Phase phase) {
    return eventually([&] {
      auto status = sessions.status(id);
      return status && status->state == phase;
    });
  }

  std::string completed(ReadOnlyScanSessions& sessions) {
    const std::string id = started(sessions);
    EXPECT_TRUE(reaches(sessions, id, Phase::completed));
    return id;
  }

  // Waits for the flag as well as the phase, so callers start from a walk that stopped at its
  // budget. Such a session is unfinished and still blocks a new start.
  std::string budgetPaused(ReadOnlyScanSessions& sessions) {
    const std::string id = started(sessions, pausingOptions());
    EXPECT_TRUE(eventually([&] {
      auto status = sessions.status(id);
      return status && status->state == Phase::paused && status->budgetPaused;
    }));
    return id;
  }

  ManualClock clock;
  TemporaryFolder home;
  TemporaryFolder root;
};

TEST_F(ScanSessionsTest, ClampsItsLimits) {
  struct Case {
    double idle, maximum, expectedIdle, expectedMaximum;
  };
  // The lower limit is 0.01 for both, the upper 600 for the idle time and 1800 for the lifetime: 0
  // and 5000 become 0.01 and 1800. NaN compares false with any limit, so a plain clamp would let
  // it through; it must end at the lower limit.
  const Case cases[] = {
      {0, 5000, 0.01, 1800}, {10000, -1, 600, 0.01}, {NAN, NAN, 0.01, 0.01}, {30, 60, 30, 60}};
  for (const Case& c : cases) {
    const auto sessions = registry(c.idle, c.maximum);
    EXPECT_EQ(sessions->ttl(), c.expectedIdle);
    EXPECT_EQ(sessions->maximumLifetime(), c.expectedMaximum);
  }
}

TEST_F(ScanSessionsTest, RunsAnExplorationToItsPagedResult) {
  const auto sessions = registry();
  const auto first = sessions->start(root.path(), LargeFolderOptions(false));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->state, Phase::running);
  EXPECT_EQ(first->visited, 0);
  EXPECT_EQ(first->elapsedSeconds, 0);
  EXPECT_EQ(first->expiresAfterIdleSeconds, ttl);
  // The length of a UUID in text form: 32 hexadecimal digits and 4 hyphens.
  EXPECT_EQ(first->sessionID.size(), 36u);

  ASSERT_TRUE(reaches(*sessions, first->sessionID, Phase::completed));
  const auto status = sessions->status(first->sessionID);
  // All eleven files count as visited, but only big.iso is a match.
  EXPECT_EQ(status->visited, 11);
  EXPECT_EQ(status->matched, 1);
  EXPECT_EQ(status->retained, 1);
  EXPECT_FALSE(status->budgetPaused);
  EXPECT_EQ(status->toJSON()["state"], "completed");

  const auto page = sessions->page(first->sessionID, 1, 200);
  ASSERT_TRUE(page.has_value());
  ASSERT_EQ(page->candidates.size(), 1u);
  EXPECT_EQ(page->candidates[0].relativePath, "big.iso");
  EXPECT_TRUE(page->coverage.traversalFinished);
  // One candidate fits on page 1, so page 2 does not exist. The error is a variant because a page
  // can fail through its session or through its number.
  EXPECT_EQ(std::get<AnalysisPageError>(sessions->page(first->sessionID, 2, 200).error()),
            AnalysisPageError::invalidPage);
  // A finished session cannot be paused or resumed, and a cancel leaves it.
  EXPECT_EQ(sessions->pause(first->sessionID).error(), ScanSessionError::invalidState);
  EXPECT_EQ(sessions->resume(first->sessionID).error(), ScanSessionError::invalidState);
  EXPECT_EQ(sessions->cancel(first->sessionID)->state, Phase::completed);
}

TEST_F(ScanSessionsTest, OneExplorationAtATime) {
  const auto sessions = registry();
  const std::string id = budgetPaused(*sessions);
  // A paused walk still holds the only slot, so a second start is turned away until the first one
  // ends.
  EXPECT_EQ(
      std::get<ScanSessionError>(sessions->start(root.path(), LargeFolderOptions(false)).error()),
      ScanSessionError::busy);
  EXPECT_EQ(std::get<ScanSessionError>(sessions->page(id, 1, 10).error()),
            ScanSessionError::notFinished);
  // Pausing a paused session succeeds and changes nothing.
  EXPECT_EQ(sessions->pause(id)->state, Phase::paused);

  // Each resume runs one more tranche of two entries until the walk ends.
  std::int64_t lastVisited = 0;
  // The status is read before the resume, so after resuming it still says paused and the loop
  // polls again. Eleven entries at two per tranche take six tranches, the last with a single
  // entry.
  ASSERT_TRUE(eventually([&] {
    auto status = sessions->status(id);
    if (status->state == Phase::paused) {
      EXPECT_GE(status->visited, lastVisited);
      lastVisited = status->visited;
      EXPECT_EQ(sessions->resume(id)->state, Phase::running);
    }
    return status->state == Phase::completed;
  }));
  EXPECT_EQ(sessions->status(id)->visited, 11);
  EXPECT_TRUE(sessions->start(root.path(), LargeFolderOptions(false)).has_value());
}

TEST_F(ScanSessionsTest, CancelStopsAPausedExplorationAndKeepsItsPartialResult) {
  const auto sessions = registry();
  const std::string id = budgetPaused(*sessions);
  // Cancelling is only a request at first; the phase becomes cancelled once the walk has ended. A
  // repeated cancel then reports the same phase without an error.
  EXPECT_EQ(sessions->cancel(id)->state, Phase::cancelling);
  ASSERT_TRUE(reaches(*sessions, id, Phase::cancelled));
  EXPECT_EQ(sessions->cancel(id)->state, Phase::cancelled);
  EXPECT_EQ(sessions->pause(id).error(), ScanSessionError::invalidState);
  // A cancelled session can be paged like a completed one, with its coverage marking the result as
  // partial.
  const auto page = sessions->page(id, 1, 10);
  ASSERT_TRUE(page.has_value());
  EXPECT_TRUE(page->coverage.cancelled);
  EXPECT_EQ(page->coverage.reasons.front(), "cancelled");
  EXPECT_LT(page->coverage.visited, 11);
}

TEST_F(ScanSessionsTest, RefusedAndFailedExplorations) {
  // A forbidden path is refused by start itself, and no session exists. A missing folder gets a
  // session whose walk then fails, so callers must check the status as well as the result of
  // start.
  const auto sessions = registry();
  EXPECT_EQ(std::get<ReaderError>(sessions->start("/proc", LargeFolderOptions(false)).error()),
            ReaderError::fileReadNoPermission);
  const auto missing = sessions->start(root / "missing", LargeFolderOptions(false));
  ASSERT_TRUE(missing.has_value());
  ASSERT_TRUE(reaches(*sessions, missing->sessionID, Phase::failed));
  EXPECT_EQ(std::get<ScanSessionError>(sessions->page(missing->sessionID, 1, 10).error()),
            ScanSessionError::notFinished);
  // An ID that was never issued gives the same error as one that has expired.
  EXPECT_EQ(sessions->status("0A6B6C5E-0000-4000-8000-000000000000").error(),
            ScanSessionError::unknownOrExpired);
}

TEST_F(ScanSessionsTest, IdleSessionsExpireAndPolledOnesAtTheirLifetime) {
  const auto sessions = registry();
  const std::string idle = completed(*sessions);
  // Two steps of 9.5 make 19 seconds, well past the idle limit of 10, and the session survives
  // because the status call between them restarts the count. A full 10 without a call ends it, so
  // reaching the limit is enough.
  clock.advance(ttl - 0.5);
  EXPECT_TRUE(sessions->status(idle).has_value());  // restarts the idle time
  clock.advance(ttl - 0.5);
  EXPECT_TRUE(sessions->status(idle).has_value());
  clock.advance(ttl);
  EXPECT_EQ(sessions->status(idle).error(), ScanSessionError::unknownOrExpired);

  const std::string polled = completed(*sessions);
  // Pages are read at ages 5 to 25, never more than 5 seconds apart, so the idle limit is not met.
  // At 30 the lifetime ends the session despite the polling.
  for (double age = 5; age < lifetime; age += 5) {
    clock.advance(5);
    EXPECT_TRUE(sessions->page(polled, 1, 1).has_value()) << age;
  }
  clock.advance(5);
  EXPECT_EQ(std::get<ScanSessionError>(sessions->page(polled, 1, 1).error()),
            ScanSessionError::unknownOrExpired);
}

TEST_F(ScanSessionsTest, TheReaperStopsAnAbandonedExploration) {
  const auto sessions = registry();
  const std::string id = budgetPaused(*sessions);
  // Reaching the idle limit is enough to expire the session. The second of real time slept below
  // spans about a hundred reap intervals of 10 ms.
  clock.advance(ttl);
  // Nobody asks: only the reaper can expire the session and wake its walk.
  // Had it not, the start's own reap would find the walk still ending.
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(sessions->start(root.path(), LargeFolderOptions(false)).has_value());
  EXPECT_EQ(sessions->status(id).error(), ScanSessionError::unknownOrExpired);
}

TEST_F(ScanSessionsTest, ANewSessionDisplacesTheOldestFinishedOne) {
  const auto sessions = registry();
  const std::string first = completed(*sessions);
  // One second between sessions gives each a distinct age, so which is oldest is certain. The
  // total of 2 seconds stays below the idle limit, so the first session goes by displacement and
  // not by expiry.
  clock.advance(1);
  const std::string second = completed(*sessions);
  clock.advance(1);
  const std::string third = completed(*sessions);
  EXPECT_EQ(sessions->status(first).error(), ScanSessionError::unknownOrExpired);
  EXPECT_TRUE(sessions->status(second).has_value());
  EXPECT_TRUE(sessions->status(third).has_value());
}

TEST_F(ScanSessionsTest, ClosingEndsEverySession) {
  const auto sessions = registry();
  const std::string id = budgetPaused(*sessions);
  sessions->close();
  // A second close must be harmless.
  sessions->close();
  EXPECT_EQ(sessions->status(id).error(), ScanSessionError::closed);
  EXPECT_EQ(sessions->pause(id).error(), ScanSessionError::closed);
  EXPECT_EQ(sessions->resume(id).error(), ScanSessionError::closed);
  EXPECT_EQ(sessions->cancel(id).error(), ScanSessionError::closed);
  EXPECT_EQ(std::get<ScanSessionError>(sessions->page(id, 1, 1).error()), ScanSessionError::closed);
  EXPECT_EQ(
      std::get<ScanSessionError>(sessions->start(root.path(), LargeFolderOptions(false)).error()),
      ScanSessionError::closed);
  // The path is judged before the closed state: a forbidden one gives its own error here, while
  // the permitted root above gives closed.
  EXPECT_EQ(std::get<ReaderError>(sessions->start("/proc", LargeFolderOptions(false)).error()),
            ReaderError::fileReadNoPermission);
}

TEST_F(ScanSessionsTest, DestroyingTheRegistryStopsAPausedExploration) {
  auto sessions = registry();
  budgetPaused(*sessions);
  const auto start = std::chrono::steady_clock::now();
  // The destructor has to wake a walk that is waiting for a resume nobody will send; otherwise
  // this call could block. The bound is in real time.
  sessions.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(ScanSessionPhase, TextsRoundTrip) {
  for (const char* text :
       {"running", "paused", "cancelling", "cancelled", "failed", "completed", "expired"}) {
    const auto phase = scanSessionPhaseFromString(text);
    ASSERT_TRUE(phase.has_value()) << text;
    EXPECT_EQ(toString(*phase), text);
  }
  // Matching is case-sensitive.
  EXPECT_EQ(scanSessionPhaseFromString("Running"), std::nullopt);
}

}  // namespace
}  // namespace quarvel
