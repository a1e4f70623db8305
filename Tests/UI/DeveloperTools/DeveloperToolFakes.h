/*
 * Stands in for the disk reads behind the Python and Java models and offers a wait for them to
 * finish. The recording readers share one log: a test puts the answer and the hold into it, starts
 * a scan, and later checks the arguments that arrived. The clean-up services work alike but record
 * nothing. Once settle has returned, tests read the log's vectors without taking the mutex.
 */
#pragma once

#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "Support/HangDeadline.h"
#include "UI/DeveloperTools/DeveloperToolReaders.h"

// Readers for the Python and Java models that answer at once (or when
// released) and record what they were asked, on any thread.
namespace quarvel::testing {

// The mutex guards the vectors that the readers append to from worker threads. The answer is
// written by tests without it, so set it before starting a scan.
struct ReaderLog {
  std::mutex mutex;
  std::vector<std::vector<PythonLocation>> inventories;
  std::vector<std::pair<int, double>> inventoryLimits;
  std::vector<std::pair<StorageAreaKind, std::string>> caches;  // kind, home
  std::vector<std::tuple<std::string, int, int, double>> maven;
  // What the inventory answers.
  PythonInventoryReport answer;
  // While set, the inventory waits.
  std::atomic<bool> hold{false};

  // Takes the lock, so it can be called while a worker may still be appending.
  int inventoryCount() {
    std::lock_guard lock(mutex);
    return static_cast<int>(inventories.size());
  }
};

// The lambdas share ownership of the log, so a worker that finishes late still has a valid one to
// write to.
inline DeveloperToolReaders recordingReaders(std::shared_ptr<ReaderLog> log, std::string home,
                                             std::optional<StorageAreaOptions> sandbox) {
  DeveloperToolReaders readers;
  readers.inventory = [log](const std::vector<PythonLocation>& locations, int entries,
                            double seconds) {
    while (log->hold.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Locked only after the hold ends; a held read would otherwise block whoever asks for the
    // count.
    std::lock_guard lock(log->mutex);
    log->inventories.push_back(locations);
    log->inventoryLimits.emplace_back(entries, seconds);
    return log->answer;
  };
  readers.caches = [log](StorageAreaKind kind, const StorageAreaOptions& options,
                         const DiagnosticCancellation&) {
    std::lock_guard lock(log->mutex);
    // The home is enough to tell a read of the user's folders from a sandbox read.
    log->caches.emplace_back(kind, options.home.string());
    StorageAreaReport report;
    report.kind = kind;
    return report;
  };
  readers.maven = [log](const std::string& at, int markers, int entries, double seconds) {
    std::lock_guard lock(log->mutex);
    log->maven.emplace_back(at, markers, entries, seconds);
    return MavenMarkerInventory{};
  };
  readers.userOptions = [home] { return StorageAreaOptions(home, ""); };
  readers.demoOptions = [sandbox] { return sandbox; };
  return readers;
}

// The clean-up model's services for a read that never leaves the test:
// an empty report, no sandbox unless given, no policy.
inline StorageAreaModel::Services quietCleanupServices(
    std::shared_ptr<std::atomic<bool>> hold = nullptr,
    std::optional<StorageAreaOptions> sandbox = std::nullopt) {
  StorageAreaModel::Services services;
  services.scanner = [hold](StorageAreaKind kind, const StorageAreaOptions&,
                            const DiagnosticCancellation& token) {
    // A null hold never waits, and cancelling the read ends the wait even if the hold stays set.
    while (hold && hold->load() && !token.isCancelled()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    StorageAreaReport report;
    report.kind = kind;
    return report;
  };
  services.userOptions = [] { return StorageAreaOptions("/nonexistent-home", ""); };
  services.sandboxOptions = [sandbox] { return sandbox; };
  services.cleanupPolicy = [](bool) { return std::optional<CacheCleanupPolicy>(); };
  return services;
}

template <typename Model>
bool settle(const Model& model) {
  const bool idle =
      QTest::qWaitFor([&] { return !model.busy(); }, quarvel::testing::hangMilliseconds);
  // A model can stop being busy before its worker has left the pool, so the pool is drained too.
  // This wait has no time limit: release the hold before calling settle.
  QThreadPool::globalInstance()->waitForDone();
  return idle;
}

}  // namespace quarvel::testing
