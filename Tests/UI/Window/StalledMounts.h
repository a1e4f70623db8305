#pragma once

// The mounts of one stalled-mount case, each either a FUSE file system that
// never answers or one that answers every request 30 s late, and the measure
// of the main thread's longest gap while the window works over them: a timer
// on the main thread ticks every 20 ms, and the longest stretch between two
// ticks is the longest the window did not answer.

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Support/LateFileSystem.h"
#include "Support/StalledFileSystem.h"

namespace quarvel::testing {

using namespace std::chrono_literals;

// The longest a main thread may not answer; a slow machine stays far below.
inline constexpr auto longestGap = 5s;
// How late the late file system answers each request.
inline constexpr auto lateAnswer = 30s;

enum class MountKind { never, late };

inline const char* nameOf(MountKind kind) {
  return kind == MountKind::never ? "a mount that never answers" : "a mount that answers 30 s late";
}

// A window frozen on one of the mounts would never let the test go on, so a
// watcher thread takes them down once the main thread has not ticked for the
// hang deadline; the gap then fails the test.
class StalledMounts {
 public:
  using Clock = std::chrono::steady_clock;
  // What only a hang reaches: a late answer, twice over, and then some.
  static constexpr auto hangDeadline = 60s + 2 * lateAnswer;

  StalledMounts() {
    ticker_.setInterval(20);
    QObject::connect(&ticker_, &QTimer::timeout, [this] { tick(); });
  }
  ~StalledMounts() {
    stopMeasuring();
    releaseAll();
  }

  // Mounts one on `folder`, an existing folder; the error says what failed.
  std::string mount(const std::string& folder, MountKind kind = MountKind::never) {
    if (kind == MountKind::late) {
      auto mounted = LateFileSystem::mount(folder, lateAnswer);
      if (!mounted) return mounted.error();
      const std::lock_guard lock(mutex_);
      late_.push_back(std::move(*mounted));
      return "";
    }
    auto mounted = StalledFileSystem::mount(folder);
    if (!mounted) return mounted.error();
    const std::lock_guard lock(mutex_);
    never_.push_back(std::make_unique<StalledFileSystem>(std::move(*mounted)));
    return "";
  }

  void startMeasuring() {
    lastTick_ = Clock::now().time_since_epoch().count();
    longest_ = Clock::duration::zero();
    ticker_.start();
    watching_ = true;
    watcher_ = std::thread([this] {
      while (watching_) {
        std::this_thread::sleep_for(100ms);
        const Clock::time_point last{Clock::duration(lastTick_.load())};
        if (Clock::now() - last > hangDeadline) {
          releaseAll();
          return;
        }
      }
    });
  }

  // Pumps the main thread for a while, as a person would wait.
  void pump(std::chrono::milliseconds span) {
    const auto until = Clock::now() + span;
    while (Clock::now() < until) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(2ms);
    }
  }

  // Pumps until `done` holds; false after the hang deadline.
  bool pumpUntil(const std::function<bool()>& done) {
    const auto until = Clock::now() + hangDeadline;
    while (!done()) {
      if (Clock::now() > until) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  Clock::duration stopMeasuring() {
    if (!watching_) return longest_;
    tick();
    ticker_.stop();
    watching_ = false;
    if (watcher_.joinable()) watcher_.join();
    return longest_;
  }

  void releaseAll() {
    const std::lock_guard lock(mutex_);
    for (auto& mounted : never_) mounted->release();
    for (auto& mounted : late_) mounted->release();
  }

 private:
  void tick() {
    const auto now = Clock::now();
    const Clock::time_point last{
        Clock::duration(lastTick_.exchange(now.time_since_epoch().count()))};
    if (now - last > longest_) longest_ = now - last;
  }

  std::mutex mutex_;
  std::vector<std::unique_ptr<StalledFileSystem>> never_;
  std::vector<std::unique_ptr<LateFileSystem>> late_;
  QTimer ticker_;
  std::atomic<Clock::rep> lastTick_{0};
  Clock::duration longest_{};
  std::atomic<bool> watching_{false};
  std::thread watcher_;
};

inline long long milliseconds(std::chrono::steady_clock::duration span) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(span).count();
}

}  // namespace quarvel::testing
