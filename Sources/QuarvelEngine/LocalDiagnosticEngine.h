#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "QuarvelCore/DiagnosticCancellation.h"
#include "QuarvelCore/DiagnosticReport.h"
#include "QuarvelCore/FileCandidatesReport.h"
#include "QuarvelCore/ProcessReport.h"
#include "QuarvelCore/ReaderRecords.h"
#include "QuarvelEngine/CategoryScanReport.h"
#include "QuarvelEngine/FolderScanProgress.h"
#include "QuarvelEngine/LargeFolderOptions.h"
#include "QuarvelEngine/LocationContext.h"
#include "QuarvelEngine/ReadOnlyAnalysisResult.h"
#include "QuarvelSystem/SystemMemoryReader.h"

namespace quarvel {

// The one entry point to the core readings with the engine's fixed choices:
// the production reader behind each reading, the limits of a quick folder
// scan, the path gate in front of every folder and the extra memory figures.
// Holds only its configuration; every operation blocks until its readings
// end, so callers run it off the main thread. Nothing here moves or deletes.
class LocalDiagnosticEngine {
 public:
  static constexpr std::int64_t quickScanEntries = 10'000;
  static constexpr double quickScanSeconds = 5.0;

  static constexpr const char* memoryEstimateNote =
      " Disponible/consumida son estimaciones (libre + inactiva); no equivalen al monitor del "
      "sistema ni garantizan memoria asignable.";

  struct Environment {
    // Where the memory reading and its extra figures read the kernel's
    // counters; tests point it at a fixture tree.
    SystemMemoryReader::Environment memory;
  };

  // `context` is the user whose folders are judged and discovered.
  explicit LocalDiagnosticEngine(LocationContext context);
  LocalDiagnosticEngine(LocationContext context, Environment environment);

  // The home volume's capacity reading, unchanged.
  DiagnosticReport storage() const;

  // The memory reading plus the kernel's free, inactive, wired and compressed
  // figures and the estimates made from them, with a note on what the
  // estimates mean. The figures never change the status.
  DiagnosticReport memory() const;

  // The process reading over the real process table; the token is polled by
  // the sampler and the reading alike.
  ProcessReport processes(DiagnosticCancellation& cancellation, bool includeNames) const;

  // The quick file-candidate reading of one folder: at most 10000 entries and
  // 5 seconds. A folder the path gate refuses is not read at all and gives
  // the reading's unavailable report.
  FileCandidatesReport scan(const std::string& path,
                            const std::shared_ptr<DiagnosticCancellation>& cancellation) const;

  // Quick readings of the Downloads folder and the user's temporary folder,
  // in that order, one after the other. A location that does not resolve is
  // not read.
  CategoryScanReport discover(const std::shared_ptr<DiagnosticCancellation>& cancellation) const;

  // The single-tranche analysis for callers with no user at hand: explores
  // until the first tranche budget of the options is used up and then stops
  // instead of waiting to be resumed, so the result covers exactly one
  // tranche. It stops by cancelling the token, which stays cancelled: pass a
  // fresh token to every analysis. `progress` receives every published
  // snapshot on the calling thread. Fails only where the exploration cannot
  // start.
  std::expected<ReadOnlyAnalysisResult, ReaderError> analyze(
      const std::string& path, const LargeFolderOptions& options,
      const std::shared_ptr<DiagnosticCancellation>& cancellation,
      const std::function<void(const FolderScanProgress&)>& progress) const;

  const LocationContext& context() const { return context_; }

 private:
  LocationContext context_;
  Environment environment_;
};

}  // namespace quarvel
