/*
 * Keeps a map of sessions whose explorations run on one worker thread while callers poll from
 * others. Starting a session registers it and queues a job; the job publishes progress into the
 * session and finally stores its result, which the page call serves. Callers steer a walk through
 * the session's token and pause control, not by touching the worker. A second thread expires
 * sessions by age or idleness, and lookups do the same on the way in. Session fields change under
 * the registry mutex, while the job queue and the reaper's stop flag have their own.
 */
#include "QuarvelEngine/ReadOnlyScanSessions.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "QuarvelCore/DiagnosticCancellation.h"
#include "QuarvelCore/Uuid.h"
#include "QuarvelEngine/AnalysisPathPolicy.h"
#include "QuarvelEngine/FolderScanControl.h"
#include "QuarvelEngine/FolderScanProgress.h"
#include "QuarvelEngine/LargeFolderScanner.h"
#include "QuarvelEngine/ReadOnlyAnalysisResult.h"

namespace quarvel {
namespace {

// A NaN limit would never expire anything; it counts as the shortest.
double clamped(double value, double lowest, double highest) {
  return value >= lowest ? std::min(value, highest) : lowest;
}

}  // namespace

// Shared by the map and the queued job, so erasing a session from the map does not destroy it
// while its walk is still running.
struct ReadOnlyScanSessions::State {
  std::string id = Uuid::unique().toString();
  std::uint64_t sequence = 0;  // order of creation, for sessions made at one clock value
  double created = 0;
  double touched = 0;
  std::shared_ptr<DiagnosticCancellation> token = std::make_shared<DiagnosticCancellation>();
  std::shared_ptr<FolderScanControl> control = std::make_shared<FolderScanControl>();
  // The rest is guarded by the registry's mutex.
  ScanSessionPhase phase = ScanSessionPhase::running;
  FolderScanProgress progress{0, 0, 0.0};
  std::optional<ReadOnlyAnalysisResult> result;
  // Separate from the phase, which may already say expired or cancelling while the walk is still
  // ending.
  bool workerFinished = false;

  // Stops the exploration, waking it if it is paused; its outcome is dropped.
  void expire() {
    phase = ScanSessionPhase::expired;
    result.reset();
    // Cancelled before the wake-up, so a paused walk finds the token already set when it
    // continues.
    token->cancel();
    control->resume();
  }
};

ReadOnlyScanSessions::ReadOnlyScanSessions(double idleTTL, double maximumLifetime, Clock clock,
                                           LocationContext context)
    : ReadOnlyScanSessions(idleTTL, maximumLifetime, std::move(clock), std::move(context),
                           Environment()) {}

ReadOnlyScanSessions::ReadOnlyScanSessions(double idleTTL, double maximumLifetime, Clock clock,
                                           LocationContext context, Environment environment)
    : clock_(std::move(clock)),
      context_(std::move(context)),
      ttl_(clamped(idleTTL, shortestTTL, longestTTL)),
      maximumLifetime_(clamped(maximumLifetime, shortestLifetime, longestLifetime)),
      reapInterval_(environment.reapInterval) {
  worker_ = std::thread([this] { workerLoop(); });
  reaper_ = std::thread([this] { reaperLoop(); });
}

ReadOnlyScanSessions::~ReadOnlyScanSessions() {
  // Closing first cancels the running walk and stops the reaper; otherwise the joins below could
  // wait on a paused walk that nobody resumes. After an earlier close this returns at once and the
  // joins still happen.
  close();
  {
    std::lock_guard lock(jobsMutex_);
    stopping_ = true;
  }
  jobsCondition_.notify_all();
  worker_.join();
  reaper_.join();
}

void ReadOnlyScanSessions::workerLoop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(jobsMutex_);
      jobsCondition_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Jobs still queued at the end belong to closed sessions; running them
      // would only open their folders to stop at once.
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs with the queue unlocked, so a long walk does not block the queue or the destructor's
    // stop flag.
    job();
  }
}

void ReadOnlyScanSessions::reaperLoop() {
  std::unique_lock lock(reaperMutex_);
  // The wait gives false on a timeout, which leads to a reap, and true once the stop flag is set,
  // which ends the loop.
  while (!reaperCondition_.wait_for(lock, reapInterval_, [this] { return reaperStopped_; })) {
    // Released so that this lock is not held while waiting for the registry mutex. A stop
    // signalled meanwhile is not lost, since the next wait tests the flag before sleeping.
    lock.unlock();
    {
      std::lock_guard sessionsLock(mutex_);
      reap();
    }
    lock.lock();
  }
}

// The caller must hold the registry mutex. Limits are inclusive: with a time-to-live of 600, a
// session last touched at 100 expires at 700. Paused sessions age like the others.
void ReadOnlyScanSessions::reap() {
  const double now = clock_();
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    State& state = *it->second;
    if (state.phase != ScanSessionPhase::expired &&
        (ttl_ <= now - state.touched || maximumLifetime_ <= now - state.created)) {
      state.expire();
    }
    // One still winding down stays until a later reap after its job ended.
    if (state.phase == ScanSessionPhase::expired && state.workerFinished) {
      it = sessions_.erase(it);
    } else {
      ++it;
    }
  }
}

std::expected<std::shared_ptr<ReadOnlyScanSessions::State>, ScanSessionError>
ReadOnlyScanSessions::lookup(const std::string& id) {
  if (closed_) return std::unexpected(ScanSessionError::closed);
  // Reaping comes before the touch below, so a session that has reached its limit cannot be
  // revived by asking about it. The caller must hold the registry mutex.
  reap();
  const auto found = sessions_.find(id);
  if (found == sessions_.end() || found->second->phase == ScanSessionPhase::expired) {
    return std::unexpected(ScanSessionError::unknownOrExpired);
  }
  found->second->touched = clock_();
  return found->second;
}

ScanSessionStatus ReadOnlyScanSessions::statusOf(const State& state) const {
  return {state.id,
          state.phase,
          state.progress.visited,
          state.progress.matches,
          state.progress.retained,
          state.progress.budgetPause,
          state.progress.elapsed,
          ttl_};
}

std::expected<ScanSessionStatus, ReadOnlyScanSessions::StartError> ReadOnlyScanSessions::start(
    const std::string& path, const LargeFolderOptions& options) {
  if (!AnalysisPathPolicy::allows(path, context_)) {
    return std::unexpected(ReaderError::fileReadNoPermission);
  }
  std::lock_guard lock(mutex_);
  if (closed_) return std::unexpected(ScanSessionError::closed);
  reap();
  // Tests the worker flag and not the phase, so a cancelled or expired session still blocks a new
  // one until its walk has really ended.
  for (const auto& [id, state] : sessions_) {
    if (!state->workerFinished) return std::unexpected(ScanSessionError::busy);
  }
  // Every session left here has finished. Dropping the earliest of two leaves one beside the new
  // session; the sequence number breaks ties between equal creation times.
  if (sessions_.size() >= 2) {
    auto oldest = std::min_element(sessions_.begin(), sessions_.end(), [](auto& a, auto& b) {
      return std::pair(a.second->created, a.second->sequence) <
             std::pair(b.second->created, b.second->sequence);
    });
    sessions_.erase(oldest);
  }
  auto state = std::make_shared<State>();
  state->sequence = nextSequence_++;
  state->created = state->touched = clock_();
  sessions_.emplace(state->id, state);
  {
    std::lock_guard jobsLock(jobsMutex_);
    // Path and options are captured by value because the job outlives this call. The registry
    // mutex is still held, so the worker cannot publish before the status below has been taken.
    jobs_.push_back([this, state, path, options] { run(state, path, options); });
  }
  jobsCondition_.notify_one();
  return statusOf(*state);
}

void ReadOnlyScanSessions::run(const std::shared_ptr<State>& state, const std::string& path,
                               const LargeFolderOptions& options) {
  auto publish = [this, &state](const FolderScanProgress& progress) {
    std::lock_guard lock(mutex_);
    // A late snapshot must not bring an expired session back, and below it must not turn
    // cancelling into running.
    if (state->phase == ScanSessionPhase::expired) return;
    state->progress = progress;
    if (state->phase != ScanSessionPhase::cancelling) {
      // The control is asked as well, because a snapshot made just before a pause request can
      // arrive after it and would otherwise show the session as running.
      state->phase = progress.paused || state->control->isPaused() ? ScanSessionPhase::paused
                                                                   : ScanSessionPhase::running;
    }
  };
  const LargeFolderScanner scanner(path, options, state->token, state->control, publish, context_);
  auto outcome = scanner.scan(std::chrono::system_clock::now());

  // The result is built before the lock is taken; it copies every candidate.
  std::optional<ReadOnlyAnalysisResult> result;
  // The flag is false because a budget pause here waits for the caller to resume and does not end
  // the walk.
  if (outcome) result.emplace(outcome->report, outcome->progress, false);

  std::lock_guard lock(mutex_);
  // Set before the expired check: without it an expired session would never be erased, and new
  // starts would stay busy while it remained.
  state->workerFinished = true;
  if (state->phase == ScanSessionPhase::expired) return;
  // Read under the lock, so a cancellation that arrives after the walk ended but before this point
  // still counts. The result is kept either way, which lets a cancelled session's partial findings
  // be paged.
  const bool cancelled = state->token->isCancelled();
  if (!outcome) {
    state->phase = cancelled ? ScanSessionPhase::cancelled : ScanSessionPhase::failed;
    return;
  }
  state->progress = outcome->progress;
  state->result = std::move(result);
  state->phase = cancelled ? ScanSessionPhase::cancelled : ScanSessionPhase::completed;
}

std::expected<ScanSessionStatus, ScanSessionError> ReadOnlyScanSessions::request(
    const std::string& id, const std::function<std::optional<ScanSessionError>(State&)>& change) {
  std::lock_guard lock(mutex_);
  auto state = lookup(id);
  if (!state) return std::unexpected(state.error());
  // A refused change has still restarted the idle time, since the lookup came first.
  if (auto refused = change(**state)) return std::unexpected(*refused);
  return statusOf(**state);
}

std::expected<ScanSessionStatus, ScanSessionError> ReadOnlyScanSessions::status(
    const std::string& id) {
  return request(id, [](State&) { return std::nullopt; });
}

std::expected<ScanSessionStatus, ScanSessionError> ReadOnlyScanSessions::pause(
    const std::string& id) {
  return request(id, [](State& session) -> std::optional<ScanSessionError> {
    // Pausing twice is accepted, but a session that is cancelling or finished is refused.
    if (session.phase != ScanSessionPhase::running && session.phase != ScanSessionPhase::paused) {
      return ScanSessionError::invalidState;
    }
    session.control->pause();
    session.phase = ScanSessionPhase::paused;
    return std::nullopt;
  });
}

std::expected<ScanSessionStatus, ScanSessionError> ReadOnlyScanSessions::resume(
    const std::string& id) {
  return request(id, [](State& session) -> std::optional<ScanSessionError> {
    if (session.phase != ScanSessionPhase::paused) return ScanSessionError::invalidState;
    session.control->resume();
    session.phase = ScanSessionPhase::running;
    return std::nullopt;
  });
}

std::expected<ScanSessionStatus, ScanSessionError> ReadOnlyScanSessions::cancel(
    const std::string& id) {
  return request(id, [](State& session) -> std::optional<ScanSessionError> {
    // The check keeps a finished session's phase and result intact; the call then simply returns
    // its status. Resuming is needed because a paused walk would otherwise not wake to see the
    // token.
    if (!session.workerFinished) {
      session.phase = ScanSessionPhase::cancelling;
      session.token->cancel();
      session.control->resume();
    }
    return std::nullopt;
  });
}

std::expected<AnalysisPage, ReadOnlyScanSessions::PageError> ReadOnlyScanSessions::page(
    const std::string& id, std::int64_t number, std::int64_t size) {
  std::lock_guard lock(mutex_);
  auto state = lookup(id);
  if (!state) return std::unexpected(state.error());
  const State& session = **state;
  // A failed exploration has finished without a result, so it gets this error too.
  if (!session.workerFinished || !session.result) {
    return std::unexpected(ScanSessionError::notFinished);
  }
  auto page = session.result->page(number, size);
  if (!page) return std::unexpected(page.error());
  return std::move(*page);
}

void ReadOnlyScanSessions::close() {
  {
    std::lock_guard lock(mutex_);
    // Makes repeated calls harmless, including the one from the destructor.
    if (closed_) return;
    closed_ = true;
    for (auto& [id, state] : sessions_) state->expire();
    // Drops the map's references; a running job holds its own until it returns.
    sessions_.clear();
  }
  {
    // Setting the flag under the reaper's mutex keeps the signal from falling between its test of
    // the flag and its sleep.
    std::lock_guard lock(reaperMutex_);
    reaperStopped_ = true;
  }
  reaperCondition_.notify_all();
}

}  // namespace quarvel
