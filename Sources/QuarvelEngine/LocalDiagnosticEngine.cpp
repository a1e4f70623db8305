/*
 * Wires system readers to diagnostics and hands back finished reports, adding policy where a plain
 * reading is not enough. The folder scan puts the path gate in front of the reader, and discovery
 * feeds resolved locations through that same scan. The memory reading is enriched after it has
 * run, so its status is already settled by then. The analysis drives a large-folder scanner
 * through a token, a pause control and a progress callback that turns the first budget pause into
 * a stop. Apart from the configuration, no state is kept between calls.
 */
#include "QuarvelEngine/LocalDiagnosticEngine.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <utility>

#include "QuarvelCore/FileCandidatesDiagnostic.h"
#include "QuarvelCore/MemoryDiagnostic.h"
#include "QuarvelCore/ProcessDiagnostic.h"
#include "QuarvelCore/StorageDiagnostic.h"
#include "QuarvelEngine/AnalysisPathPolicy.h"
#include "QuarvelEngine/FolderScanControl.h"
#include "QuarvelEngine/HostMemoryFigures.h"
#include "QuarvelEngine/LargeFolderScanner.h"
#include "QuarvelEngine/LocationDiscovery.h"
#include "QuarvelSystem/DirectoryFileScanner.h"
#include "QuarvelSystem/SystemProcessSampler.h"
#include "QuarvelSystem/VolumeStorageReader.h"

namespace quarvel {
namespace {

// Stands in for a scanner when the path gate refuses a folder, so that the
// refusal takes the reading's ordinary failure path without touching it.
class RefusedScanner final : public FileScanning {
 public:
  std::expected<FileScanSnapshot, ReaderError> scan() override {
    return std::unexpected(ReaderError::fileReadNoPermission);
  }
};

}  // namespace

LocalDiagnosticEngine::LocalDiagnosticEngine(LocationContext context)
    : LocalDiagnosticEngine(std::move(context), Environment()) {}

LocalDiagnosticEngine::LocalDiagnosticEngine(LocationContext context, Environment environment)
    : context_(std::move(context)), environment_(std::move(environment)) {}

DiagnosticReport LocalDiagnosticEngine::storage() const {
  return StorageDiagnostic(std::make_shared<VolumeStorageReader>()).run();
}

DiagnosticReport LocalDiagnosticEngine::memory() const {
  DiagnosticReport report =
      MemoryDiagnostic(std::make_shared<SystemMemoryReader>(environment_.memory)).run();
  // When the counters cannot be read, the block is skipped and the report keeps just the core
  // metrics; the note and schema version below are still set.
  if (const auto figures = HostMemoryFigures::read(environment_.memory.procRoot)) {
    auto& metrics = report.metrics;
    // A reading without a physical total counts as 0, which caps the available estimate at 0 and
    // leaves the used estimate at 0 instead of failing on a missing key.
    const auto physical = metrics.contains("physicalBytes") ? metrics.at("physicalBytes") : 0;
    // Both counts fit the signed range on their own; their sum may not.
    std::int64_t reclaimable = 0;
    if (__builtin_add_overflow(figures->freeBytes, figures->inactiveBytes, &reclaimable)) {
      reclaimable = std::numeric_limits<std::int64_t>::max();
    }
    // Capped so that the estimate cannot exceed the installed memory: 2 GB free plus 3 GB inactive
    // of 8 GB gives 5 GB available and 3 GB used.
    const std::int64_t available = std::min(reclaimable, physical);
    metrics["freeBytes"] = figures->freeBytes;
    metrics["inactiveBytes"] = figures->inactiveBytes;
    metrics["wiredBytes"] = figures->wiredBytes;
    metrics["compressedPhysicalBytes"] = figures->compressedBytes;
    metrics["availableEstimateBytes"] = available;
    metrics["usedEstimateBytes"] = std::max<std::int64_t>(physical - available, 0);
  }
  report.message += memoryEstimateNote;
  report.schemaVersion = 1;
  return report;
}

ProcessReport LocalDiagnosticEngine::processes(DiagnosticCancellation& cancellation,
                                               bool includeNames) const {
  SystemProcessSampler sampler(cancellation, includeNames);
  return ProcessDiagnostic(sampler).run(cancellation);
}

FileCandidatesReport LocalDiagnosticEngine::scan(
    const std::string& path, const std::shared_ptr<DiagnosticCancellation>& cancellation) const {
  std::shared_ptr<FileScanning> scanner;
  if (AnalysisPathPolicy::allows(path, context_)) {
    scanner = std::make_shared<DirectoryFileScanner>(path, quickScanEntries, quickScanSeconds,
                                                     cancellation, RootAccess::verifyAncestors);
  } else {
    // The refusal goes through the same diagnostic as a real scan, so callers get one report shape
    // and need no separate error path.
    scanner = std::make_shared<RefusedScanner>();
  }
  return FileCandidatesDiagnostic(scanner).run(std::chrono::system_clock::now());
}

CategoryScanReport LocalDiagnosticEngine::discover(
    const std::shared_ptr<DiagnosticCancellation>& cancellation) const {
  CategoryScanReport result;
  // Both scans share one token, so a cancellation during the first also reaches the second.
  for (DiscoveryCategory category : {DiscoveryCategory::downloads, DiscoveryCategory::temporary}) {
    CategoryScan entry;
    entry.category = category;
    entry.path = LocationDiscovery::resolve(category, context_);
    // An unresolved location still adds its entry, with no path and no scan run for it, so the
    // result has one entry per category.
    if (entry.path) entry.report = scan(*entry.path, cancellation);
    result.categories.push_back(std::move(entry));
  }
  return result;
}

std::expected<ReadOnlyAnalysisResult, ReaderError> LocalDiagnosticEngine::analyze(
    const std::string& path, const LargeFolderOptions& options,
    const std::shared_ptr<DiagnosticCancellation>& cancellation,
    const std::function<void(const FolderScanProgress&)>& progress) const {
  auto control = std::make_shared<FolderScanControl>();
  bool stoppedAtBudget = false;
  // The scanner publishes its budget pause before it starts to wait, so the
  // pause is already lifted when the wait would begin and the cancellation
  // ends the walk at its next check.
  auto publish = [&](const FolderScanProgress& snapshot) {
    if (snapshot.budgetPause) {
      stoppedAtBudget = true;
      cancellation->cancel();
      control->resume();
    }
    // Forwarded after the budget handling, so at a budget pause the caller sees the snapshot with
    // the token already cancelled. An empty callback is allowed.
    if (progress) progress(snapshot);
  };
  const LargeFolderScanner scanner(path, options, cancellation, control, publish, context_);
  auto outcome = scanner.scan(std::chrono::system_clock::now());
  if (!outcome) return std::unexpected(outcome.error());
  // A budget stop and a caller's own cancellation both leave the token cancelled; the flag is what
  // tells them apart in the coverage.
  return ReadOnlyAnalysisResult(std::move(outcome->report), outcome->progress, stoppedAtBudget);
}

}  // namespace quarvel
