/*
 * Takes one reading per call, choosing the reader by section and wrapping its report in a
 * DashboardResult. Storage, memory and processes ignore the folder; files goes through readFolder,
 * which asks the path gate before it opens access and scans. The context given at construction
 * serves both that gate and the default memory reading.
 */
#include "QuarvelDiagnostics/LocalDashboardService.h"

#include <chrono>
#include <memory>
#include <utility>

#include "QuarvelCore/FileCandidatesDiagnostic.h"
#include "QuarvelCore/FileCandidatesReport.h"
#include "QuarvelCore/ProcessDiagnostic.h"
#include "QuarvelCore/StorageDiagnostic.h"
#include "QuarvelEngine/AnalysisPathPolicy.h"
#include "QuarvelEngine/LocalDiagnosticEngine.h"
#include "QuarvelSystem/DirectoryFileScanner.h"
#include "QuarvelSystem/SystemProcessSampler.h"
#include "QuarvelSystem/VolumeStorageReader.h"

namespace quarvel {
LocalDashboardService::LocalDashboardService(LocationContext context)
    : LocalDashboardService(std::move(context), Readings{}) {}

LocalDashboardService::LocalDashboardService(LocationContext context, Readings readings)
    : context_(std::move(context)), readings_(std::move(readings)) {
  // Calling an empty std::function throws, so a missing memory reading is filled in here. The
  // engine is built once and lives inside the lambda.
  if (!readings_.memory) {
    readings_.memory = [engine = LocalDiagnosticEngine(context_)] { return engine.memory(); };
  }
}

DashboardResult LocalDashboardService::diagnose(
    DiagnosticSection section, const std::optional<std::filesystem::path>& folder) {
  DiagnosticCancellation cancellation;
  // The token is local and no caller can reach it, so nobody outside can stop this reading.
  return diagnose(section, folder, cancellation);
}

DashboardResult LocalDashboardService::diagnose(DiagnosticSection section,
                                                const std::optional<std::filesystem::path>& folder,
                                                DiagnosticCancellation& cancellation) {
  switch (section) {
    case DiagnosticSection::storage:
      return DashboardResult::system(
          StorageDiagnostic(std::make_shared<VolumeStorageReader>()).run());
    case DiagnosticSection::memory: return DashboardResult::system(readings_.memory());
    case DiagnosticSection::processes: {
      // The sampler and the diagnostic share one token, so a single cancel reaches both.
      SystemProcessSampler sampler(cancellation, /*includeShortNames=*/true);
      return DashboardResult::processes(ProcessDiagnostic(sampler).run(cancellation));
    }
    // Leaves the switch for the folder reading below, where a value outside the enumerators would
    // also end up.
    case DiagnosticSection::files: break;
  }
  return readFolder(folder, cancellation);
}

DashboardResult LocalDashboardService::readFolder(
    const std::optional<std::filesystem::path>& folder,
    DiagnosticCancellation& cancellation) const {
  // The gate is asked before anything touches the folder, access included.
  if (!folder || !AnalysisPathPolicy::allows(folder->native(), context_)) {
    // A missing folder and a refused one give the same report; the missing case is tested first,
    // so an empty optional is never dereferenced.
    return DashboardResult::system(refusedFilesReport());
  }
  return readings_.folderAccess.read(*folder, [&] {
    // The scanner only borrows the token for this call.
    std::shared_ptr<DiagnosticCancellation> token(std::shared_ptr<void>(), &cancellation);
    // The token pointer has no owner, so releasing it deletes nothing; the scanner must therefore
    // be gone before the caller's token is.
    auto scanner =
        std::make_shared<DirectoryFileScanner>(folder->native(), folderEntryLimit, folderTimeLimit,
                                               std::move(token), RootAccess::verifyAncestors);
    return DashboardResult::files(
        FileCandidatesDiagnostic(std::move(scanner)).run(std::chrono::system_clock::now()));
  });
}

DiagnosticReport LocalDashboardService::refusedFilesReport() {
  // Uses the file-candidates id with no metrics, but in a system report, so filesReport() gives
  // nullptr for it.
  return DiagnosticReport(FileCandidatesReport::identifier, DiagnosticStatus::unavailable, {},
                          refusedMessage);
}

}  // namespace quarvel
