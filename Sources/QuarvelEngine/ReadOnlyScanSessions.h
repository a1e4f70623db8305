#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "QuarvelCore/ReaderRecords.h"
#include "QuarvelEngine/AnalysisPage.h"
#include "QuarvelEngine/LargeFolderOptions.h"
#include "QuarvelEngine/LocationContext.h"
#include "QuarvelEngine/ScanSessionStatus.h"

namespace quarvel {

// Runs large-folder explorations in the background for a caller that only
// polls: one exploration at a time, each under a session id whose status the
// caller reads, pauses, resumes or cancels, and whose finished result it reads
// in pages. Sessions nobody asks about for the idle time-to-live, or older than
// the maximum lifetime, expire and are reaped by a timer. Read-only: the
// explored folder is never changed.
//
// Two threads of its own: the worker that runs the explorations one after the
// other, and the reaper. Destroying the registry closes it and joins both.
class ReadOnlyScanSessions {
 public:
  // Seconds; called from every thread of the registry, so it must be safe to
  // call concurrently.
  using Clock = std::function<double()>;
  using StartError = std::variant<ReaderError, ScanSessionError>;
  using PageError = std::variant<ScanSessionError, AnalysisPageError>;

  static constexpr double shortestTTL = 0.01;
  static constexpr double longestTTL = 600;
  static constexpr double shortestLifetime = 0.01;
  static constexpr double longestLifetime = 1800;

  struct Environment {
    // How often the reaper looks for expired sessions.
    std::chrono::duration<double> reapInterval = std::chrono::seconds(1);
  };

  // The time-to-live is clamped to 0.01...600 s and the lifetime to
  // 0.01...1800 s. `context` is the user whose folders the path gate judges.
  ReadOnlyScanSessions(double idleTTL, double maximumLifetime, Clock clock,
                       LocationContext context);
  ReadOnlyScanSessions(double idleTTL, double maximumLifetime, Clock clock, LocationContext context,
                       Environment environment);
  ~ReadOnlyScanSessions();

  ReadOnlyScanSessions(const ReadOnlyScanSessions&) = delete;
  ReadOnlyScanSessions& operator=(const ReadOnlyScanSessions&) = delete;

  // A path the gate refuses fails with fileReadNoPermission before anything
  // else is looked at; busy while any earlier exploration is still ending.
  // Keeps at most one finished session besides the new one.
  std::expected<ScanSessionStatus, StartError> start(const std::string& path,
                                                     const LargeFolderOptions& options);

  // Every successful lookup restarts the session's idle time-to-live.
  std::expected<ScanSessionStatus, ScanSessionError> status(const std::string& id);
  // Running or paused sessions only; the walk stops at its next entry.
  std::expected<ScanSessionStatus, ScanSessionError> pause(const std::string& id);
  // Paused sessions only, also after the walk paused itself at a tranche budget.
  std::expected<ScanSessionStatus, ScanSessionError> resume(const std::string& id);
  // A finished session is left as it is.
  std::expected<ScanSessionStatus, ScanSessionError> cancel(const std::string& id);
  std::expected<AnalysisPage, PageError> page(const std::string& id, std::int64_t number,
                                              std::int64_t size);

  // Ends every session and stops the reaper; final. Running explorations are
  // told to stop but not waited for.
  void close();

  double ttl() const { return ttl_; }
  double maximumLifetime() const { return maximumLifetime_; }

 private:
  struct State;

  std::expected<std::shared_ptr<State>, ScanSessionError> lookup(const std::string& id);
  // Looks the session up and applies the change under the lock; the status
  // after it, or the change's refusal.
  std::expected<ScanSessionStatus, ScanSessionError> request(
      const std::string& id, const std::function<std::optional<ScanSessionError>(State&)>& change);
  void reap();
  ScanSessionStatus statusOf(const State& state) const;
  void run(const std::shared_ptr<State>& state, const std::string& path,
           const LargeFolderOptions& options);
  void workerLoop();
  void reaperLoop();

  const Clock clock_;
  const LocationContext context_;
  const double ttl_;
  const double maximumLifetime_;
  const std::chrono::duration<double> reapInterval_;

  // Guards sessions_, closed_, nextSequence_ and the changing fields of every
  // session. Taken before any pause control's lock, never after it.
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<State>> sessions_;
  bool closed_ = false;
  std::uint64_t nextSequence_ = 0;

  // The worker's queue of explorations.
  std::mutex jobsMutex_;
  std::condition_variable jobsCondition_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;

  // The reaper's stop signal.
  std::mutex reaperMutex_;
  std::condition_variable reaperCondition_;
  bool reaperStopped_ = false;

  std::thread worker_;
  std::thread reaper_;
};

}  // namespace quarvel
