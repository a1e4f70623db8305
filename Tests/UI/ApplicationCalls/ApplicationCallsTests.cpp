#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "Support/HangDeadline.h"
#include "UI/Shell/ApplicationCalls.h"

namespace quarvel {
namespace {

using Clock = std::chrono::steady_clock;

// An application made and destroyed by the test itself, on the heap, so that
// a call reaching it after it is gone is a use of freed memory.
std::unique_ptr<QCoreApplication> makeApplication() {
  static int argc = 1;
  static char name[] = "application-calls-tests";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QCoreApplication>(argc, argv);
}

template <typename Condition>
bool processEventsUntil(Condition condition) {
  const auto deadline = Clock::now() + testing::hangDeadline;
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Counts what became of the calls handed over: each holds a token, and every
// token must be destroyed whether its call ran or was dropped.
struct Tally {
  std::atomic<int> ran{0};
  std::atomic<int> destroyed{0};
};

struct Token {
  explicit Token(Tally& tally) : tally(tally) {}
  ~Token() { ++tally.destroyed; }
  Tally& tally;
};

TEST(ApplicationCallsTest, ACallFromAWorkerRunsOnTheApplicationsThread) {
  auto application = makeApplication();
  std::atomic<QThread*> ranOn{nullptr};
  bool handed = false;
  std::thread worker(
      [&] { handed = postToApplication([&] { ranOn = QThread::currentThread(); }); });
  worker.join();
  EXPECT_TRUE(handed);
  ASSERT_TRUE(processEventsUntil([&] { return ranOn.load() != nullptr; }));
  EXPECT_EQ(ranOn.load(), application->thread());
}

TEST(ApplicationCallsTest, WithoutAnApplicationACallIsDroppedUnrun) {
  Tally tally;
  const auto handOver = [&tally] {
    auto token = std::make_shared<Token>(tally);
    return postToApplication([&tally, token] { ++tally.ran; });
  };
  EXPECT_FALSE(handOver()) << "before any application";
  {
    auto application = makeApplication();
    EXPECT_TRUE(handOver());
    // Destroyed with its call still queued: the call never runs.
  }
  EXPECT_FALSE(handOver()) << "after the application";
  auto next = makeApplication();
  EXPECT_TRUE(handOver()) << "a new application takes calls again";
  ASSERT_TRUE(processEventsUntil([&] { return tally.ran == 1; }));
  next.reset();
  EXPECT_EQ(tally.ran, 1);
  EXPECT_EQ(tally.destroyed, 4);
}

// Threads that keep handing calls over while the application is destroyed:
// none may reach it once it is going, and no call is lost track of.
TEST(ApplicationCallsTest, WorkersPostingWhileTheApplicationIsDestroyedNeverReachIt) {
  constexpr int rounds = 20;
  constexpr int workers = 4;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    auto application = makeApplication();
    Tally tally;
    std::atomic<int> attempts{0};
    std::atomic<int> started{0};
    std::atomic<int> refusedAfter{0};  // workers refused once the application went
    std::atomic<bool> gone{false};
    std::vector<std::thread> threads;
    for (int index = 0; index < workers; ++index) {
      threads.emplace_back([&] {
        bool counted = false;
        const auto deadline = Clock::now() + testing::hangDeadline;
        while (Clock::now() < deadline) {
          const bool wasGone = gone.load();
          ++attempts;
          auto token = std::make_shared<Token>(tally);
          const bool handed = postToApplication([&tally, token] { ++tally.ran; });
          if (!counted) {
            counted = true;
            ++started;
          }
          if (wasGone) {
            EXPECT_FALSE(handed);
            ++refusedAfter;
            return;
          }
        }
      });
    }
    while (started < workers) std::this_thread::yield();
    QCoreApplication::processEvents();
    application.reset();
    gone = true;
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(refusedAfter, workers);
    EXPECT_EQ(tally.destroyed, attempts.load());
    EXPECT_LE(tally.ran, attempts.load());
  }
}

}  // namespace
}  // namespace quarvel
